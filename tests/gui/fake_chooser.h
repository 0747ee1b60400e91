#pragma once
// A file chooser for window tests: it records every dialog and answers from
// lists (nothing in a list means the dialog was cancelled).
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_chooser.h"

namespace quelm::test {

class FakeChooser final : public FileChooser {
public:
    std::optional<std::string> OpenFile(QWidget*, const OpenFileRequest& request) override
    {
        opened.push_back(request);
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<SaveFileAnswer> SaveFile(QWidget*, const SaveFileRequest& request) override
    {
        saved.push_back(request);
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<SaveFileAnswer>> saveAnswers;
    std::vector<OpenFileRequest> opened;
    std::vector<SaveFileRequest> saved;
};

// Installs a FakeChooser for one scope and puts the previous chooser back.
class ScopedFakeChooser {
public:
    ScopedFakeChooser()
    {
        auto fake = std::make_unique<FakeChooser>();
        fake_ = fake.get();
        previous_ = SetFileChooser(std::move(fake));
    }
    ~ScopedFakeChooser() { SetFileChooser(std::move(previous_)); }
    ScopedFakeChooser(const ScopedFakeChooser&) = delete;
    ScopedFakeChooser& operator=(const ScopedFakeChooser&) = delete;
    FakeChooser* operator->() const { return fake_; }
    FakeChooser& operator*() const { return *fake_; }

private:
    FakeChooser* fake_;
    std::unique_ptr<FileChooser> previous_;
};

}  // namespace quelm::test
