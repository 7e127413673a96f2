/*
 * Writes to the trace what a reader took from its drop file, showing the parts marked as used and
 * only the position of the others. Both functions return at once unless TraceCall is on.
 */
#include "setup/drop_trace.h"

#include <string>

#include "door/platform/trace.h"
#include "door/platform/wire_names.h"

void TraceDropText(std::string_view fileName, const TextLines& text, std::size_t read) {
  if (!Tracing(TraceCall)) return;
  const std::string name(fileName);
  for (std::size_t number = 1; number <= text.Lines.size(); ++number) {
    // The bound is tested first because bitset::test throws past its end; lines beyond MarkedLines
    // are therefore withheld.
    const bool asked = number <= TextLines::MarkedLines && text.Asked.test(number - 1);
    TraceRecord("drop", name + " line " + std::to_string(number) + " " +
                            (asked ? TraceQuoted(text.Lines[number - 1].View()) : "withheld"));
  }
  TraceRecord("drop", name + (text.Lines.size() < read ? " ends after line " : " is not read past line ") +
                          std::to_string(text.Lines.size()));
}

void TraceDropRecord(std::string_view fileName, const PcBoardRecord& record,
                     const std::bitset<PcBoardRecordSize>& looked) {
  if (!Tracing(TraceCall)) return;
  const std::string name(fileName);
  for (std::size_t from = 0; from < record.size();) {
    // Extends the run while the mark stays the same, both ends included: bytes 0-1 looked at and
    // 2-4 not give two records.
    std::size_t to = from;
    while (to + 1 < record.size() && looked.test(to + 1) == looked.test(from)) ++to;
    const std::string bytes = "bytes " + std::to_string(from) + "-" + std::to_string(to);
    const std::string_view shown(reinterpret_cast<const char*>(record.data()) + from, to - from + 1);
    TraceRecord("drop", name + " " + bytes + " " + (looked.test(from) ? TraceQuoted(shown) : "withheld"));
    from = to + 1;
  }
}
