// The site file "SitInfo.xml": the branded sites this installation serves and the current one.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace lobby {

// One site. All texts are GBK, taken from the file as they stand.
struct SiteItem {
  std::string m_strName;                  // NAME; the current site is chosen by it
  std::string m_strLoginBg;               // BG_LOGINDLG: the login dialog's background picture
  std::string m_strMiniPageUrl;           // the built-in announcement page, when MINIPAGEURL is present
  std::string m_strOfficeUrl;             // the built-in official site, when OFFICEURL is present
  std::string m_strRegistUrl;             // REGISTURL is recognised but never filled
  std::string m_strGetPwdUrl;             // GETPWDURL likewise
  std::string m_strUpdateAccountInfoUrl;  // UPDATEACCOUNTINFOURL
  std::string m_strLoginUrl;              // LOGINURL
  std::string m_strBuyUrl;                // the built-in purchase page, when BUYURL is present
};

struct SiteConfiguration {
  std::string m_strPublicName;   // PUBLICNAME: the brand handed to the self-service program
  std::string m_strCurSit;       // CURSIT: the name of the current site
  std::string m_strRobotServerIp;  // ROBOT_SERVERIP: kept, not used
  std::vector<SiteItem> m_vSites;  // named SITITEMs in file order
  int m_nCurSite = -1;             // index into m_vSites; -1 while undecided

  // Reads the file (Windows-form path), fills the configuration and selects the current site.
  // Returns nullptr on success, else one of the error texts (GBK). A file that is not
  // well-formed, or has an element name or text longer than 1023 bytes, reads as a file
  // without content.
  const char* Load(const char* path);
  // The same for the file's bytes already in memory.
  const char* LoadFromBytes(const char* data, size_t size);
  // Appends a site with nine empty texts and makes it current.
  void AddDefaultSite();
};

// The process's configuration, read once at start-up.
extern SiteConfiguration SiteConfig;
// The session's test-mode number: TESTMODE of the site file (0 when absent or not a number).
extern int TestMode;

// The current site; nullptr while no site is selected (never after start-up succeeded).
SiteItem* CurrentSite();

// The addresses built into the program (from the build settings).
const char* BuiltInMiniPageUrl();
const char* BuiltInOfficeUrl();
const char* BuiltInBuyUrl();

// Start-up's reading of "SitInfo.xml" in programFolder (Windows form). An error is logged.
// Returns nullptr to go on (the file's site, or the default site when the file gave no site);
// otherwise the error text, which the caller shows in a box captioned "错误" before it ends
// with exit code 0.
const char* LoadSiteConfigAtStartup(const char* programFolder);

}  // namespace lobby
