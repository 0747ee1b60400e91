#include "core/headless_progress.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace quelm {
namespace {

constexpr int BarCells = 10;

std::string_view Trimmed(std::string_view s)
{
    constexpr std::string_view blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

}  // namespace

// A log file or a pipe gets one line per stage instead of a redrawn bar.
HeadlessProgressView::HeadlessProgressView() : out_(std::cerr), lineMode_(!isatty(STDERR_FILENO)) {}

HeadlessProgressView::HeadlessProgressView(std::ostream& out) : out_(out) {}

HeadlessProgressView::~HeadlessProgressView()
{
    // Leave the terminal on a fresh line if a bar is still showing.
    if (!drawn_.empty()) out_ << '\n' << std::flush;
}

std::string HeadlessProgressView::Line(const TProgress& progress)
{
    // The labels in the window's reading order; hidden and empty ones are left out.
    std::string line;
    for (const LabelState* label : {&progress.ProgressLabel, &progress.YearLabel, &progress.SLRLabel,
                                    &progress.ProtectionLabel, &progress.UncertStatusLabel}) {
        if (!label->Visible) continue;
        const std::string_view text = Trimmed(label->Caption);
        if (text.empty()) continue;
        if (!line.empty()) line += ' ';
        line += text;
    }
    const int percent = std::clamp(progress.Gauge, 0, 100);
    const int filled = percent * BarCells / 100;
    if (!line.empty()) line += "  ";
    line += '[';
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(BarCells - filled), ' ');
    line += "] ";
    line += std::to_string(percent);
    line += '%';
    return line;
}

void HeadlessProgressView::Refresh(const TProgress& progress)
{
    if (!progress.Shown) {
        if (!drawn_.empty()) {
            out_ << '\n' << std::flush;
            drawn_.clear();
        }
        return;
    }
    std::string line = Line(progress);
    if (lineMode_) {
        const std::string stage = line.substr(0, line.rfind("  ["));
        if (stage != stage_) out_ << line << '\n' << std::flush;
        stage_ = stage;
        return;
    }
    if (line == drawn_) return;
    const std::size_t width = line.size();
    // Blanks over the rest of a longer earlier line.
    if (drawn_.size() > width) line.append(drawn_.size() - width, ' ');
    out_ << '\r' << line << std::flush;
    line.resize(width);
    drawn_ = std::move(line);
}

}  // namespace quelm
