// Whether a Debian package is installed, as dpkg-query tells.
#pragma once

#include <optional>
#include <string>

// true or false as dpkg's database has it; nullopt when that cannot be
// known: no dpkg-query (not a Debian system), or no answer from it within
// a few seconds.
std::optional<bool> debian_package_installed(const std::string &package);
