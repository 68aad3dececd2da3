// Escaping outside text for JSON and XML.
#include "text_escape.h"

#include <nlohmann/json.hpp>

namespace volprofile {
namespace cli {

std::string JsonQuoted(const std::string &text) {
  return nlohmann::json(text).dump(-1, ' ', false,
                                   nlohmann::json::error_handler_t::replace);
}

std::string XmlEscaped(const std::string &text) {
  // nlohmann-json's replacing dump is the UTF-8 check: the JSON text, read
  // back, is the input with every invalid sequence as U+FFFD.
  const std::string valid =
      nlohmann::json::parse(JsonQuoted(text)).get<std::string>();
  std::string escaped;
  escaped.reserve(valid.size());
  for (const char c : valid) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    case '"':
      escaped += "&quot;";
      break;
    case '\'':
      escaped += "&apos;";
      break;
    default:
      if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        escaped += "\xEF\xBF\xBD";
      } else {
        escaped += c;
      }
    }
  }
  return escaped;
}

} // namespace cli
} // namespace volprofile
