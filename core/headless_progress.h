#pragma once
// The progress of a command-line run: one line on standard error, rewritten in
// place ("\rRunning Yearly Scenario : 2050  [#####     ] 50%"). It writes only
// when the line would change, ends it when the progress is hidden, and never
// waits for anything. Installed with ProgForm().SetView by the command-line
// program; tests install no view at all.
#include <cstddef>
#include <iosfwd>
#include <string>

#include "core/progress.h"

namespace quelm {

class HeadlessProgressView final : public ProgressView {
public:
    HeadlessProgressView();  // writes to standard error
    explicit HeadlessProgressView(std::ostream& out);
    ~HeadlessProgressView() override;

    void Refresh(const TProgress& progress) override;

    // The text of the line for this state, without the leading return and
    // the padding that clears a longer earlier line.
    static std::string Line(const TProgress& progress);

private:
    std::ostream& out_;
    std::string drawn_;  // the line on screen; empty when none is
    bool lineMode_ = false;
    std::string stage_;  // the labels of the last line in line mode
};

}  // namespace quelm
