#pragma once
// Names of the JPEG previews: "SER-Time=HHmmss-N°<counter>.jpg", the time
// being the capture file's last modification in local time.

#include <ctime>
#include <string>
#include <string_view>

namespace quorvale {

// A SER entry's extension, from the last "." of its name, is exactly ".ser":
// "b.c.ser" qualifies, "a.SER", "a.Ser" and "a.serx" do not.
bool IsSerEntry(std::string_view name);

// Number of decimal digits of `fileCount`; 1 for 0.
int PadWidth(int fileCount);

// `counter` in decimal with leading zeros up to `padWidth` digits, longer when
// the number needs it.
std::string FormatCounter(int counter, int padWidth);

// "HHmmss" of `modified` in local time. Seconds go down to the even second
// below, the 2-second resolution previews have always been named with.
std::string FileTimestamp(std::time_t modified);

// "SER-Time=<timestamp>-N°<counter>.jpg", in UTF-8.
std::string PreviewFileName(std::string_view timestamp, std::string_view formattedCounter);

}  // namespace quorvale
