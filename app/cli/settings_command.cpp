/*
 * Checks, lists, prints and writes boot settings for the command line. CheckSetting turns an
 * argument into an entry fit to store, and SetSettings hands such entries to the store without
 * checking them again, so the check has to come first. Failures of the store arrive as exceptions
 * and leave as one line of text and an exit status.
 */
#include "settings_command.h"

#include "exit_status.h"
#include "refusal_status.h"

#include "boot_store.h"
#include "option_keys.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>

namespace quorbin {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    quoted += "'";
    return quoted;
}

constexpr std::size_t kKeyColumn = 20; // where the values start in the list of keys

// Two neighbouring bounds are named one by one, as in "0 or 1"; bounds of 0 and 99 give "a whole
// number from 0 to 99".
std::string AllowedValues(const TSettableKey& key) {
    // In 64 bits: the range of a signed 32-bit key is wider than 32 bits hold.
    if (std::int64_t{key.Highest} - key.Lowest == 1)
        return std::to_string(key.Lowest) + " or " + std::to_string(key.Highest);
    return "a whole number from " + std::to_string(key.Lowest) + " to " +
           std::to_string(key.Highest);
}

} // namespace

std::string SettableKeysText() {
    std::string text;
    auto line = [&](const char* name) {
        // The result is used without a test, so FindSettableKey must know every name in both
        // tables.
        const TSettableKey key = *FindSettableKey(name);
        std::string padded = "  " + std::string(key.Name);
        // An 8-letter name makes 10 characters with its indent and gets 10 spaces. Resizing also
        // cuts, so a name needs at most 17 letters to stay whole and apart from its values.
        padded.resize(kKeyColumn, ' ');
        text += padded + AllowedValues(key) + "\n";
    };
    for (const TBootKey& key : kBootKeyTable)
        line(key.Name);
    for (const TOtherOptionKey& key : kOtherOptionKeyTable)
        line(key.Name);
    return text;
}

std::variant<TProfileEntry, std::string> CheckSetting(std::string_view argument) {
    // The first "=" divides the argument, so a value may hold more of them: "A=B=C" is key "A"
    // with value "B=C".
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos)
        return "--set takes Key=Value, not " + Quoted(argument);
    const std::string_view name = argument.substr(0, equals);
    const std::string_view value = argument.substr(equals + 1);
    const std::optional<TSettableKey> key = FindSettableKey(name);
    if (!key)
        return "unknown key " + Quoted(name);
    std::optional<std::string> stored = StoredValueText(*key, value);
    if (!stored)
        return "bad value " + Quoted(value) + " for " + std::string(key->Name) + ": it takes " +
               AllowedValues(*key);
    return TProfileEntry{std::string(key->Name), std::move(*stored)};
}

int ShowSettings(const TBootStore& store, std::ostream& out, std::ostream& err) {
    std::optional<TOptionsReading> reading;
    try {
        // The whole reading is done before the first line is printed, so a failed read leaves the
        // output empty.
        reading = store.ReadOptions();
    } catch (const EBootFileError& error) {
        err << "quorbin: " << error.Detail() << "\n";
        return StatusOfFileError(error.Cause());
    }
    for (const TBootKey& key : kBootKeyTable)
        out << key.Name << "=" << ValueText(reading->Options, key) << "\n";
    for (const TProfileEntry& entry : reading->OtherKeys)
        out << entry.Key << "=" << entry.Value << "\n";
    if (!out.flush()) {
        err << "quorbin: the settings could not be written out\n";
        return kExitFileFailed;
    }
    return kExitDone;
}

int SetSettings(const TBootStore& store, std::span<const TProfileEntry> values, std::ostream& err) {
    try {
        store.SetOptionValues(values);
    } catch (const EBootFileError& error) {
        // The cause picks the status: a file that does not exist gives kExitNothingToEdit, any
        // other cause kExitFileFailed. The errors caught below are treated as the latter.
        err << "quorbin: " << error.Detail() << "\n";
        return StatusOfFileError(error.Cause());
    } catch (const std::runtime_error& error) {
        err << "quorbin: " << error.what() << "\n";
        return kExitFileFailed;
    }
    return kExitDone;
}

} // namespace quorbin
