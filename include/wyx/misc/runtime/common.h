#pragma once

#include "wyx/misc/types.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

class CLog;

/// The smallest power of two not below `value`; 1 for 0. Throws Exception above 2^31.
uint32 nextPowerOf2(uint32 value);

/// The exponent of `nextPowerOf2(value)`.
uint32 getPowerOf2(uint32 value);

/// True for 0 as well; false for negative values.
constexpr bool isPowerOf2(sint64 value)
{
    return value >= 0 && (value & (value - 1)) == 0;
}

/// The number at the start of `text`, wrapping at 64 bits. Digits are not compared with the base.
sint64 atoiInt64(const char *text, sint64 base = 10);

/// Writes `value` into a buffer of at least 66 characters; an empty text for a base outside 2 to 36.
void int64ToText(sint64 value, char *buffer, sint64 base = 10);

/// "8191B", "8KB", ... "TB", rounded down.
std::string formatByteCount(uint64 bytes);
/// Of a decimal number of bytes, which is 0 when it cannot be read, has a sign '-' or lies beyond 64 bits.
std::string formatByteCountText(const std::string &bytes);

/// Reads "12", "12B", "3KB", "3MB" or "3GB"; 0 when the text does not start with a digit or the count passes 64 bits.
uint64 parseByteCount(const std::string &text);

/// "179s", "3mn", "3h", "3d", rounded down.
std::string formatSeconds(uint32 seconds);

/// Reads a number followed by "mn", "h", "d" (seconds) or "kb", "mb", "gb" (bytes); 0 beyond 32 bits.
uint32 parseSizeOrTime(const std::string &text);

/// Groups a number of more than four characters by three, with the separator of the current language.
std::string formatThousands(const std::string &digits);

/// The bytes with '?' for '%' and for all that is not printable; `limited` drops the middle of more than 1000.
std::string bytesToPrintableText(std::span<const uint8> bytes, bool limited = true);

/// printf into `size` characters, terminator included. Returns the length, or -1 when the text was cut.
[[gnu::format(printf, 3, 4)]] int formatIntoBuffer(char *buffer, int size, const char *format, ...);

/// ASCII only. `text` may be null.
void toUpperInPlace(char *text);

constexpr char toLowerChar(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

/// Replaces `pieces` with what lies between the separators. An empty separator splits nothing.
void splitByString(std::string_view text, std::string_view separator, std::vector<std::string> &pieces,
                   bool skipEmpty = false);

/// Shows the low `bitCount` bits (32 at most) as a raw line and, if asked, a caret under bit `beginPos`.
void displayByteBits(uint8 value, uint32 bitCount, uint32 beginPos, bool showBeginPos, CLog &log);
void displayDwordBits(uint32 value, uint32 bitCount, uint32 beginPos, bool showBeginPos, CLog &log);

/// `origin` is 1 for the current position, 2 for the end, anything else for the start. 0 on success.
int fseek64(std::FILE *file, sint64 offset, int origin);
sint64 ftell64(std::FILE *file);

/// The calling thread's last system error, and the system's text for one.
int getSystemErrorCode();
std::string getSystemErrorText(int code);

/// 0 gives up the rest of the time slice.
void sleepMilliseconds(uint32 milliseconds);

/// The system's identifier of the calling thread.
uint32 getThreadId();

/// Rings the terminal's bell, which has a pitch and a length of its own. Silent without a terminal.
void beep(uint32 frequency = 400, uint32 duration = 100);

/// Starts a program without waiting. `arguments` is split at blanks outside double quotes; no shell reads it.
/// Logs a warning when it fails.
bool launchProgram(const std::string &programName, const std::string &arguments);

/// Not available: both log a warning and return false.
bool killProgram(uint32 processId);
bool abortProgram(uint32 processId);

/// Hand an address or a file to the desktop's opener. True when that could be started.
bool openUrl(const char *url);
bool openDocument(const char *document);

} // namespace KVMISC
