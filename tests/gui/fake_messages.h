#pragma once
// A messenger for window tests: it records every box and answers questions
// from a list, so a test can click a button that asks the user something.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/user_messages.h"

namespace quelm::test {

class FakeMessages final : public UserMessages {
public:
    struct Asked {
        MsgKind kind;
        std::string text;
        MsgButtons buttons;
    };

    explicit FakeMessages(std::deque<MsgAnswer> answers) : answers_(std::move(answers)) {}

    void Show(MsgKind kind, const std::string& text) override { shown.push_back({kind, text, MsgButtons::OK}); }
    MsgAnswer Ask(MsgKind kind, const std::string& text, MsgButtons buttons, MsgAnswer defaultAnswer) override
    {
        asked.push_back({kind, text, buttons});
        if (answers_.empty()) return defaultAnswer;
        const MsgAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // The file names a save dialog answers, in turn; none left: cancelled.
    std::optional<std::string> AskSaveFileName(const SaveFileQuestion& question) override
    {
        saveQuestions.push_back(question);
        if (saveNames.empty()) return std::nullopt;
        auto name = saveNames.front();
        saveNames.pop_front();
        return name;
    }

    std::vector<Asked> shown;
    std::vector<Asked> asked;
    std::deque<std::optional<std::string>> saveNames;
    std::vector<SaveFileQuestion> saveQuestions;

private:
    std::deque<MsgAnswer> answers_;
};

// Installs a FakeMessages for one scope and puts the previous messenger back.
class ScopedFakeMessages {
public:
    explicit ScopedFakeMessages(std::deque<MsgAnswer> answers)
    {
        auto fake = std::make_unique<FakeMessages>(std::move(answers));
        fake_ = fake.get();
        previous_ = SetMessages(std::move(fake));
    }
    ~ScopedFakeMessages() { SetMessages(std::move(previous_)); }
    ScopedFakeMessages(const ScopedFakeMessages&) = delete;
    ScopedFakeMessages& operator=(const ScopedFakeMessages&) = delete;

    FakeMessages& operator*() const { return *fake_; }
    FakeMessages* operator->() const { return fake_; }

private:
    FakeMessages* fake_;
    std::unique_ptr<UserMessages> previous_;
};

}  // namespace quelm::test
