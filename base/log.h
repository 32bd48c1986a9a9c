// The process-wide log: LOG%d.TXT files in the log folder, each line flushed at once; a line
// can be flagged as a notice the user must see.
#pragma once
#include <deque>
#include <string>

// Which program's copy: the updater has no notice queue and shows every notice at once.
enum class LogProfile { Lobby, Updater };

// Set once before LogOpen: the folder (Windows form) and the profile; note (GBK, optional) says
// why the log is in that folder, for the box shown when no log file can be made there.
void LogSetFolder(const char* winFolder, LogProfile profile = LogProfile::Lobby, const char* note = nullptr);
// Opens (or re-opens) LOG<index>.TXT; true on success. Ends the process with exit code -2
// after a message box when no file can be created.
bool LogOpen(int index, bool console);
// Formats one line (printf-style, at most 1024 characters of output) and writes it.
// A non-zero important flag makes the line a notice.
void LogPrint(int important, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The line prefix becomes the local time "HH:MM:SS:".
void LogUpdatePrefix();

// Notices waiting for the lobby's UI thread, and the flag that shows them at once instead.
bool LogNoticePending();
// Takes the oldest waiting notice (a whole log line with its prefix); false when none waits.
bool LogTakeNotice(std::string& line);
void LogSetDirectNotice(bool on);
bool LogDirectNotice();
// Called, on the thread that logged it, each time a notice is queued: a notice from a thread
// the UI does not hear from (a started program that has ended) makes the UI thread look.
void LogSetNoticeWake(void (*wake)());

// How many notices have been issued so far, and the text of the last line written (without
// its prefix): a start-up that fails can tell whether the user was told why.
unsigned LogNoticeCount();
std::string LogLastText();

// The Windows form of the current log file's path (for tests and the about box).
std::string LogCurrentPath();
// Tests only: closes the file and forgets all state, so LogOpen starts anew.
void LogResetForTests();
