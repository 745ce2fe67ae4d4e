// quorbin --show and --set: the boot settings of a drive read or written from
// the command line, without any window.
#pragma once

#include "profile.h"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quorbin {

class TBootStore;

// "Key=Value" of --set checked against the keys that may be set: the key in
// its table spelling and the value as it is to be stored, or what is wrong.
std::variant<TProfileEntry, std::string> CheckSetting(std::string_view argument);

// One line per key that --set takes, the eleven of the window first, with
// the values it allows.
std::string SettableKeysText();

// Prints the eleven settings as a load reads them, in the order of the key
// table, then every other key of [Options] as the file holds it. Changes
// nothing. Returns the exit status.
int ShowSettings(const TBootStore& store, std::ostream& out, std::ostream& err);

// Writes only the keys given, with the copies and the protection of a save
// of the window. Returns the exit status.
int SetSettings(const TBootStore& store, std::span<const TProfileEntry> values, std::ostream& err);

} // namespace quorbin
