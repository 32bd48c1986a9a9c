// An ordered map of text keys to text values: layer creation and runtime commands, layer dumps
// and the create-character items.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class StrStrMap {
public:
  void Set(const std::string& key, const std::string& value) { m_items[key] = value; }
  bool Has(const std::string& key) const { return m_items.count(key) != 0; }
  void Remove(const std::string& key) { m_items.erase(key); }
  void Clear() { m_items.clear(); }
  size_t Size() const { return m_items.size(); }
  // The value, or null when the key is absent.
  const std::string* Find(const std::string& key) const;

  // Typed look-ups. A text target is cleared when the key is absent; the others keep their
  // value then.
  void GetText(const std::string& key, std::string& out) const;
  // Leading blanks, an optional sign, digits up to the first other character ("abc" gives 0).
  bool GetInt(const std::string& key, int32_t& out) const;
  // Unsigned hexadecimal, "0x" prefix accepted.
  bool GetHex(const std::string& key, uint32_t& out) const;

  // Logs the pairs in key order between a start and an end line.
  void Print() const;

  const std::map<std::string, std::string>& Items() const { return m_items; }

private:
  std::map<std::string, std::string> m_items;  // byte-wise key order
};

// The number parsers behind the look-ups, as atoi and strtoul(..., 16) read.
int32_t ParseDecimal(const char* s);
uint32_t ParseHex(const char* s);
