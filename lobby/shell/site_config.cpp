#include "lobby/shell/site_config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <rapidxml/rapidxml.hpp>

#include "build_settings.h"
#include "base/log.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace lobby {

SiteConfiguration SiteConfig;
int TestMode = 0;

namespace {

using XmlNode = rapidxml::xml_node<char>;

const char kErrOpen[] = "无法打开站点配置文件！";
const char kErrNoContent[] = "站点配置文件无内容！";
const char kErrTag[] = "站点配置文件标志错误！";
const char kErrNoCurrent[] = "无法确定当前站点索引位置！";

const char kMiniPageUrl[] = "http://" HALLGATE_ANNOUNCE_HOST "/login_gonggao/";
const char kOfficeUrl[] = "http://" HALLGATE_OFFICIAL_HOST;
const char kBuyUrl[] = "http://" HALLGATE_OFFICIAL_HOST "/buy/index.html";

// Names and texts longer than this are refused (the reader keeps them in 1024-byte buffers).
constexpr size_t kMaxXmlText = 1023;
// Far beyond the three levels the file has; far below what exhausts the stack.
constexpr int kMaxXmlDepth = 256;

std::string UpperName(const XmlNode* node)
{
  std::string name(node->name(), node->name_size());
  GbkToUpper(name);
  return name;
}

std::string Text(const XmlNode* node) { return std::string(node->value(), node->value_size()); }

bool TooLong(const XmlNode* node)
{
  return node->name_size() > kMaxXmlText || node->value_size() > kMaxXmlText;
}

// The parser descends one call level per nested element, so a file of a few hundred kilobytes
// of nested tags would run it out of stack. This walks the text the way the parser does (with
// its own character tables) and returns the deepest nesting, stopping early above limit or
// where the parser would fail anyway.
int NestingDepth(const char* t, int limit)
{
  using Tables = rapidxml::internal::lookup_tables<0>;
  auto at = [](const char* p) { return static_cast<unsigned char>(*p); };
  auto skipWhite = [&](const char*& p) {
    while (Tables::lookup_whitespace[at(p)])
      ++p;
  };
  auto skipTo = [](const char*& p, const char* end) {  // past end; false at the end of the text
    size_t n = strlen(end);
    while (strncmp(p, end, n) != 0) {
      if (!*p)
        return false;
      ++p;
    }
    p += n;
    return true;
  };
  if (at(t) == 0xEF && at(t + 1) == 0xBB && at(t + 2) == 0xBF)
    t += 3;
  int depth = 0, deepest = 0;
  for (;;) {
    skipWhite(t);
    if (!*t)
      return deepest;
    if (*t != '<') {
      if (depth == 0)
        return deepest;
      while (Tables::lookup_text[at(t)])  // element text runs to the next '<'
        ++t;
      continue;
    }
    if (t[1] == '/') {
      if (depth == 0)
        return deepest;
      t += 2;
      while (Tables::lookup_node_name[at(t)])
        ++t;
      skipWhite(t);
      if (*t != '>')
        return deepest;
      ++t;
      --depth;
      continue;
    }
    ++t;
    if (*t == '?') {
      if (!skipTo(t, "?>"))
        return deepest;
      continue;
    }
    if (*t == '!') {
      if (strncmp(t, "!--", 3) == 0) {
        t += 3;
        if (!skipTo(t, "-->"))
          return deepest;
      } else if (strncmp(t, "![CDATA[", 8) == 0) {
        t += 8;
        if (!skipTo(t, "]]>"))
          return deepest;
      } else if (strncmp(t, "!DOCTYPE", 8) == 0 && Tables::lookup_whitespace[at(t + 8)]) {
        t += 9;
        while (*t != '>') {
          if (!*t)
            return deepest;
          if (*t++ == '[') {
            for (int brackets = 1; brackets > 0; ++t) {
              if (!*t)
                return deepest;
              brackets += *t == '[' ? 1 : *t == ']' ? -1 : 0;
            }
          }
        }
        ++t;
      } else if (!skipTo(t, ">")) {
        return deepest;
      }
      continue;
    }
    // A start tag: name, attributes, then '>' (descend) or "/>".
    const char* name = t;
    while (Tables::lookup_node_name[at(t)])
      ++t;
    if (t == name)
      return deepest;
    skipWhite(t);
    while (Tables::lookup_attribute_name[at(t)]) {
      while (Tables::lookup_attribute_name[at(t)])
        ++t;
      skipWhite(t);
      if (*t != '=')
        return deepest;
      ++t;
      skipWhite(t);
      char quote = *t;
      if (quote != '\'' && quote != '"')
        return deepest;
      ++t;
      while (*t && *t != quote)
        ++t;
      if (*t != quote)
        return deepest;
      ++t;
      skipWhite(t);
    }
    if (*t == '>') {
      ++t;
      deepest = std::max(deepest, ++depth);
      if (deepest > limit)
        return deepest;
    } else if (t[0] == '/' && t[1] == '>') {
      t += 2;
    } else {
      return deepest;
    }
  }
}

// atoi's reading (leading blanks, a sign, digits), with out-of-range values clamped.
int ReadDecimal(const std::string& text)
{
  errno = 0;
  long v = strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return int(v);
}

const XmlNode* FirstElement(const XmlNode* parent)
{
  for (const XmlNode* n = parent->first_node(); n; n = n->next_sibling())
    if (n->type() == rapidxml::node_element)
      return n;
  return nullptr;
}

const XmlNode* NextElement(const XmlNode* node)
{
  for (const XmlNode* n = node->next_sibling(); n; n = n->next_sibling())
    if (n->type() == rapidxml::node_element)
      return n;
  return nullptr;
}

// Fills one site from the children of a SITITEM. False when a child is over-long.
bool ReadSiteItem(const XmlNode* item, SiteItem& site)
{
  for (const XmlNode* c = FirstElement(item); c; c = NextElement(c)) {
    if (TooLong(c))
      return false;
    std::string name = UpperName(c);
    if (name == "NAME")
      site.m_strName = Text(c);
    else if (name == "BG_LOGINDLG")
      site.m_strLoginBg = Text(c);
    else if (name == "MINIPAGEURL")
      site.m_strMiniPageUrl = kMiniPageUrl;
    else if (name == "OFFICEURL")
      site.m_strOfficeUrl = kOfficeUrl;
    else if (name == "BUYURL")
      site.m_strBuyUrl = kBuyUrl;
    else if (name == "UPDATEACCOUNTINFOURL")
      site.m_strUpdateAccountInfoUrl = Text(c);
    else if (name == "LOGINURL")
      site.m_strLoginUrl = Text(c);
    // REGISTURL and GETPWDURL are known and leave their addresses empty; the rest is skipped.
  }
  return true;
}

// Reads the parsed document into cfg and testMode. Returns the error text, or nullptr.
// *overLong is set when an element name or text is too long.
const char* ReadDocument(const rapidxml::xml_document<char>& doc, SiteConfiguration& cfg, int& testMode,
                         bool* overLong)
{
  const XmlNode* root = FirstElement(&doc);
  if (!root)
    return kErrNoContent;
  if (root->name_size() > kMaxXmlText) {
    *overLong = true;
    return kErrNoContent;
  }
  if (UpperName(root) != "SITINFO")
    return kErrTag;
  for (const XmlNode* c = FirstElement(root); c; c = NextElement(c)) {
    if (TooLong(c)) {
      *overLong = true;
      return kErrNoContent;
    }
    std::string name = UpperName(c);
    if (name == "PUBLICNAME") {
      cfg.m_strPublicName = Text(c);
    } else if (name == "CURSIT") {
      cfg.m_strCurSit = Text(c);
    } else if (name == "ROBOT_SERVERIP") {
      cfg.m_strRobotServerIp = Text(c);
    } else if (name == "TESTMODE") {
      testMode = ReadDecimal(Text(c));
    } else if (name == "SITITEM") {
      SiteItem site;
      if (!ReadSiteItem(c, site)) {
        *overLong = true;
        return kErrNoContent;
      }
      if (!site.m_strName.empty())
        cfg.m_vSites.push_back(std::move(site));
    }
  }
  return nullptr;
}

}  // namespace

const char* SiteConfiguration::Load(const char* path)
{
  std::vector<char> data;
  if (!path || !ReadWholeFile(path, data)) {
    *this = SiteConfiguration();
    TestMode = 0;
    return kErrOpen;
  }
  return LoadFromBytes(data.data(), data.size());
}

const char* SiteConfiguration::LoadFromBytes(const char* bytes, size_t size)
{
  *this = SiteConfiguration();
  TestMode = 0;

  // The parser works in place on a zero-terminated copy.
  std::vector<char> data(bytes, bytes + size);
  data.push_back('\0');
  if (NestingDepth(data.data(), kMaxXmlDepth) > kMaxXmlDepth) {
    LogPrint(0, "站点配置文件元素嵌套超过%d层，按无内容处理。", kMaxXmlDepth);
    return kErrNoContent;
  }

  // The parser reports malformed text by throwing; this is the one place that catches it.
  // The document's strings point into data, which outlives it.
  SiteConfiguration cfg;
  int testMode = 0;
  bool overLong = false;
  const char* error = nullptr;
  try {
    rapidxml::xml_document<char> doc;
    doc.parse<0>(data.data());  // skips a leading UTF-8 byte-order mark
    error = ReadDocument(doc, cfg, testMode, &overLong);
  } catch (const rapidxml::parse_error& e) {
    size_t at = e.where<char>() ? size_t(e.where<char>() - data.data()) : 0;
    LogPrint(0, "站点配置文件格式错误（%s，位置%zu），按无内容处理。", e.what(), at);
    return kErrNoContent;
  } catch (const std::bad_alloc&) {
    LogPrint(0, "站点配置文件过大，按无内容处理。");
    return kErrNoContent;
  }
  if (overLong) {
    LogPrint(0, "站点配置文件中的元素名或内容超过%zu字节，按无内容处理。", kMaxXmlText);
    return kErrNoContent;
  }
  if (error)
    return error;

  *this = std::move(cfg);
  TestMode = testMode;
  m_nCurSite = -1;
  for (size_t i = 0; i < m_vSites.size(); ++i) {
    if (m_vSites[i].m_strName == m_strCurSit) {  // raw bytes: case matters
      m_nCurSite = int(i);
      break;
    }
  }
  if (m_nCurSite < 0)
    return kErrNoCurrent;
  return nullptr;
}

void SiteConfiguration::AddDefaultSite()
{
  m_vSites.emplace_back();
  m_nCurSite = int(m_vSites.size()) - 1;  // start-up calls this on an empty list: index 0
}

SiteItem* CurrentSite()
{
  if (SiteConfig.m_nCurSite < 0 || size_t(SiteConfig.m_nCurSite) >= SiteConfig.m_vSites.size())
    return nullptr;
  return &SiteConfig.m_vSites[size_t(SiteConfig.m_nCurSite)];
}

const char* BuiltInMiniPageUrl() { return kMiniPageUrl; }
const char* BuiltInOfficeUrl() { return kOfficeUrl; }
const char* BuiltInBuyUrl() { return kBuyUrl; }

const char* LoadSiteConfigAtStartup(const char* programFolder)
{
  std::string path = std::string(programFolder ? programFolder : "") + "\\SitInfo.xml";
  const char* error = SiteConfig.Load(path.c_str());
  if (!error)
    return nullptr;
  LogPrint(0, "%s", error);
  if (!SiteConfig.m_vSites.empty())
    return error;
  SiteConfig.AddDefaultSite();
  SiteItem& site = SiteConfig.m_vSites.back();
  site.m_strName = "青枫游戏";
  site.m_strLoginBg = "LOGINPACK\\mZXHallGate.jpg";
  site.m_strMiniPageUrl = kMiniPageUrl;
  site.m_strOfficeUrl = kOfficeUrl;
  site.m_strBuyUrl = kBuyUrl;
  return nullptr;
}

}  // namespace lobby
