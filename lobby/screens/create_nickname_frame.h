// The create-character dialog: the form the account server asks for, and its own exchange with
// the account server.
//
// A login answered with "account incomplete" brings a form of item -> current value pairs. The
// dialog shows one row per item (label, white field), checks what the player typed and sends it
// with the login's account and password as "Add_ZXAccountInfo" over a connection of its own. The
// exchange is polled from the engine tick: connect (10 s), then wait for the one reply (10 s).
// Every failure is told to the player and written into the title; the fields keep what was
// typed, and Enter in a field sends again in every state.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "engine/static_layer.h"
#include "lobby/protocol/addition_packet.h"
#include "platform/text.h"

class ButtonLayer;
class CClientSocket;
class EditInputLayer;
class StaticTextLayer;

namespace lobby {

// What the dialog uses of the rest of the lobby. Create fills it from the lobby's own objects
// (the login dialog, the session, the site, the fonts) unless SetEnv came first, as in tests.
struct CreateCharacterEnv {
  std::function<std::string()> loginAccount;          // the login dialog's account field
  std::function<std::string()> loginPassword;         // and its password field
  std::function<void(const char*)> setLoginAccount;   // puts a text into the account field
  std::function<void()> saveAccount;                  // stores the saved account record again
  std::function<void()> postCreated;                  // message 1229 to the main window
  std::function<int()> testMode;                      // the session's test-mode number
  std::string siteName;                               // the current site's name
  HFONT font14 = nullptr;                             // labels and the message box
  HFONT font16 = nullptr;                             // the fields
  std::string host = HALLGATE_ACCOUNT_HOST;           // the create-character server
  std::string contact = HALLGATE_SERVICE_CONTACT;     // customer service, named in two messages
  int portOverride = 0;                // tests: this port instead of 27777 - 10000 x test mode
  std::function<DWORD()> clock;        // milliseconds; GetTickCount when empty
};

// The lobby's wiring: the globals of the running program.
CreateCharacterEnv LobbyCreateCharacterEnv();

class CreateNickNameFrameLayer : public StaticLayer {
public:
  enum : int { STATE_IDLE = 0, STATE_CONNECTING = 1, STATE_WAITING = 2, STATE_FAILED = 3 };
  static constexpr DWORD kLimitMs = 10000;        // to connect, and then for the reply
  static constexpr int kRequestBufferSize = 4096;
  static constexpr int kReceiveBufferSize = 65536;
  static constexpr int kBasePort = 27777;         // minus 10000 per test-mode step
  static constexpr int kFieldWidth = 200;
  static constexpr int kFieldHeight = 20;
  static constexpr int kFieldByteLimit = 30;      // at most 29 bytes of text
  static constexpr int kSubmitCommand = 5;
  static constexpr int kCloseCommand = 2002;
  // The dialog has room for about ten rows; a form asking for more is refused whole.
  static constexpr int kMaxFormRows = 10;

  CreateNickNameFrameLayer();
  ~CreateNickNameFrameLayer() override;

  void SetEnv(CreateCharacterEnv env);
  CreateCharacterEnv& Env() { return m_Env; }

  // Background, title and description, the two buttons; sized to the main window's client area
  // as it is now (the login-mode size). False after logging what failed. The keyboard walks
  // the shown rows' fields, then submit and close.
  bool Create(const char* name, BaseLayer* parent);
  // The form of a login reply with result 6: a whole addition-info message of length bytes.
  // Rows are made on demand and reused; a lone empty nickname is sent at once.
  void ShowForm(const BYTE* packet, int length);

  // The request's progress, one step per engine tick.
  void OnSpecialFrameTime() override;
  // Enter in a field submits in every state; the submit button only while idle.
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override;

  // Checks the shown rows and sends them; the first faulty row is told and nothing is sent.
  void Submit();
  // Adds the account, the scrambled password and the site to pairs, writes the request and
  // starts connecting. False (the state unchanged) when the request could not be started.
  bool SendRequest(AdditionPairs pairs, const char* statusText);
  // The lobby's one message box with "确定", control bytes escaped. While another modal dialog
  // is up the text waits and is shown once the box is free (a few at most; repeats once).
  void ShowInWindowMessage(const char* text);

  // What the dialog shows and holds.
  int GetState() const { return m_nState; }
  int GetRowCount() const { return int(m_RowFields.size()); }
  StaticTextLayer* RowLabel(int i) const { return m_RowLabels[size_t(i)]; }
  StaticLayer* RowBlock(int i) const { return m_RowBlocks[size_t(i)]; }
  EditInputLayer* RowField(int i) const { return m_RowFields[size_t(i)]; }
  const std::string& RowKey(int i) const { return m_RowKeys[size_t(i)]; }
  const std::string& RowGiven(int i) const { return m_RowGiven[size_t(i)]; }
  StaticTextLayer* TitleLabel() const { return m_pTitle; }
  StaticTextLayer* DescriptionLabel() const { return m_pDescription; }
  ButtonLayer* SubmitButton() const { return m_pSubmit; }
  ButtonLayer* CloseButton() const { return m_pClose; }
  const std::string& GetDescriptionText() const { return m_strDescription; }
  const std::string& GetNewAccountName() const { return m_strNewAccount; }
  // The request last written (an addition-info message).
  const BYTE* RequestBytes() const { return m_Request; }
  // The port the exchange connects to.
  int ServerPort() const;

private:
  DWORD Now() const;
  StaticTextLayer* MakeLabel(const char* name, DWORD textColour, DWORD shadowColour, int wrapWidth, int lineSpacing);
  bool AddRow();
  void SetRow(size_t i, const std::string& key, const std::string& value);
  void LayOutRows(unsigned shown);
  void RefuseForm(size_t rows);
  int LinesWithin(int pixels) const;
  bool MessageBoxFree() const;
  void ShowPendingMessage();
  void SetTitle(const char* text);
  void ShowSubmit(bool show);
  void EnterState(int state);
  void StepConnecting();
  void StepWaiting();
  void OnReply(const BYTE* msg, int len);
  void Fail(const std::string& message, const char* title);

  std::unique_ptr<CClientSocket> m_pConnection;  // made by the first request, then reused
  DWORD m_dwTimer = 0;
  int m_nState = STATE_IDLE;
  StaticTextLayer* m_pTitle = nullptr;
  StaticTextLayer* m_pDescription = nullptr;
  ButtonLayer* m_pSubmit = nullptr;
  ButtonLayer* m_pClose = nullptr;
  std::vector<StaticTextLayer*> m_RowLabels;
  std::vector<StaticLayer*> m_RowBlocks;
  std::vector<EditInputLayer*> m_RowFields;
  std::vector<std::string> m_RowKeys;
  std::vector<std::string> m_RowGiven;
  std::string m_strDescription;
  std::string m_strDescriptionShown = "无";  // the description label's text before it is fitted
  unsigned m_nShownRows = 0;
  bool m_bFormRefused = false;  // the last form asked for more rows than the dialog shows
  std::deque<std::string> m_PendingMessages;
  std::string m_strNewAccount;

  CreateCharacterEnv m_Env;
  bool m_bEnvSet = false;
  BYTE m_Request[kRequestBufferSize] = {};
};

}  // namespace lobby
