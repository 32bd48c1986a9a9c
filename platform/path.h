// Paths in Windows form (GBK, '\' separators, matched without regard to case) and the file
// system behind them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "platform/types.h"

// The native (UTF-8, '/') path of a Windows-form path. Each component that does not exist with
// its exact name is looked up case-insensitively in its folder; components that exist in
// neither form are kept as given. False when the text does not convert from GBK.
bool NativePath(const char* winPath, std::string& native);
// The Windows form of a native path ("/home/ann/hg" -> "\home\ann\hg").
bool WinPathFromNative(const std::string& native, std::string& winPath);

// A Windows-form path as a player reads it on this system: '/' between the names
// ("\usr\lib\hallgate" -> "/usr/lib/hallgate"). GBK in and out; a trail byte 0x5C stays.
// Every text shown to a player names paths this way (the log may keep the Windows form).
std::string ShownPath(const std::string& winPath);

// The current working directory in Windows form.
bool GetCurrentDirectoryWin(std::string& winPath);
// The roaming application-data folder ($XDG_DATA_HOME, else ~/.local/share), Windows form.
bool GetAppDataFolder(std::string& winPath);

bool FileExists(const char* winPath);
bool DirExists(const char* winPath);
// Creates one folder; an existing folder is no error.
bool CreateFolder(const char* winPath);
// Files and folders only this user may read: a folder 0700, a file 0600. An existing one of
// this user's is tightened; one of someone else's (or a symbolic link) is left alone and false.
bool MakePrivate(const char* winPath);
// Creates one folder (or takes an existing one) and makes it private.
bool CreatePrivateFolder(const char* winPath);
// The names (GBK) of the plain files in the folder, in no particular order.
bool ListFolderFiles(const char* winFolder, std::vector<std::string>& names);
// Renames a file, replacing the target; both in the same file system.
bool MoveFileWin(const char* fromWinPath, const char* toWinPath);
// Whether another process holds the write lock OpenFileExclusiveWrite takes on the file.
bool FileLockedElsewhere(const char* winPath);
// Whether this user may create and replace files in the folder (false for a missing folder).
bool FolderWritable(const char* winPath);
// Why files cannot be made in the folder (GBK, for the user): a read-only disk, no right to
// write there or to make it, a full disk, ...; judged on the folder or, when it is missing,
// on the nearest folder above it.
std::string FolderUnwritableReason(const char* winPath);

// fopen on the resolved path. Modes as fopen's; "t" is accepted and ignored.
FILE* OpenFile(const char* winPath, const char* mode);
// Opens for writing with an exclusive write lock on the file: false if another process holds
// it (the log's "shared for reading, denying other writers"). The file is private (0600).
FILE* OpenFileExclusiveWrite(const char* winPath, const char* mode);
bool ReadWholeFile(const char* winPath, std::vector<char>& data);
// Writes to a temporary file beside the target, flushes it, then renames it over the target,
// so a failed write keeps the previous file. mode: the permission bits of a new file.
// *written (when given) receives -1 when the file could not be created, else the bytes written
// before a failure (size on success; 0 when the written file could not replace the target).
bool WriteFileAtomic(const char* winPath, const void* data, size_t size, unsigned mode = 0644,
                     long long* written = nullptr);
bool DeleteFileWin(const char* winPath);

// Reads one line as Windows text mode does: a carriage return before a line feed is dropped.
// Returns false at the end of the file. The line keeps its '\n' when it has one, like fgets.
bool ReadTextLine(FILE* f, char* buffer, int size);

// "X.exe" names X.exe when it exists, else X; returns the native path of the program.
bool ResolveProgram(const char* winPath, std::string& native);
// "X.dll" names libX.so, then X.so, in the same folder; returns the native path.
bool ResolveLibrary(const char* winPath, std::string& native);
// Whether winPath, resolved as the file system would (case-insensitively as NativePath does,
// symbolic links followed, missing trailing components taken as named), lies below winFolder.
bool PathStaysInside(const char* winFolder, const char* winPath);
