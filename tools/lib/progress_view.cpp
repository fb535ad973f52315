/*
 * Prints a job's progress to one output stream: on a terminal as a bar redrawn in place, elsewhere
 * as one line per new percentage. Notes and the job name go on their own lines after any bar is
 * erased. bar_drawn_ tells whether the current line holds a bar, and last_percent_ and
 * last_second_ hold what was printed last, so an unchanged state prints nothing.
 */
#include "progress_view.h"

namespace voxtools {

// Negative times show as 00:00:00; e.g. 3725 s gives "01:02:05", and hours past 99 widen the
// field.
std::string ClockText(double seconds) {
  const long total = seconds < 0 ? 0 : static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

// Example: 37% of a 40-wide bar is 14 '#' and 26 '-', then "]  37%" and the clock.
std::string BarText(uint32_t percent, double elapsed_seconds, int width) {
  if (percent > 100) percent = 100;
  const int filled = static_cast<int>(percent) * width / 100;
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '-');
  char tail[48];
  std::snprintf(tail, sizeof tail, "] %3u%%  %s", percent, ClockText(elapsed_seconds).c_str());
  return bar + tail;
}

void ProgressView::ShowJobName(const std::string& name) {
  if (quiet_) return;
  Note("job: " + (name.empty() ? std::string("(no name)") : name));
}

void ProgressView::Update(uint32_t percent, double elapsed_seconds) {
  if (quiet_) return;
  const long second = static_cast<long>(elapsed_seconds);
  if (terminal_) {
    // Redraws only when the percent or the whole second changes, or after the bar was cleared.
    if (static_cast<int>(percent) == last_percent_ && second == last_second_ && bar_drawn_) return;
    std::fprintf(out_, "\r%s", BarText(percent, elapsed_seconds, 40).c_str());
    bar_drawn_ = true;
  } else {
    // A line is written only for a new percent, and none for 0% before anything was printed.
    if (static_cast<int>(percent) == last_percent_ || (last_percent_ < 0 && percent == 0)) return;
    std::fprintf(out_, "progress %u%% after %s\n", percent, ClockText(elapsed_seconds).c_str());
  }
  std::fflush(out_);
  last_percent_ = static_cast<int>(percent);
  last_second_ = second;
}

void ProgressView::Note(const std::string& text) {
  // Notes print even when quiet_ is set.
  ClearBar();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ProgressView::Finish() {
  ClearBar();
}

void ProgressView::ClearBar() {
  if (!bar_drawn_) return;
  // A carriage return and the ANSI erase-to-end-of-line sequence remove the bar; clearing
  // bar_drawn_ makes the next Update redraw it.
  std::fprintf(out_, "\r\033[K");
  bar_drawn_ = false;
}

}  // namespace voxtools
