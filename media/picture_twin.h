// Where a picture's twin drawn at twice the size lives: beside the picture, its name before the
// extension followed by "@2x" ("LoginScript\Btn\Login_0.png" -> "LoginScript\Btn\Login_0@2x.png").
// The skin tool writes twins by this rule and the picture loader looks for them by it.
#pragma once
#include <string>

inline std::string TwinPath(const std::string& path)
{
  size_t cut = path.size();
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("\\/");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
    cut = dot;
  return path.substr(0, cut) + "@2x" + path.substr(cut);
}
