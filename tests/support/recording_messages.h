#pragma once
// A messenger that records what the model tells the user, and answers
// questions from a queue (then with the caller's default).
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/user_messages.h"

namespace quelm::test {

class RecordingMessages final : public UserMessages {
public:
    struct Shown {
        MsgKind Kind;
        std::string Text;
    };
    void Show(MsgKind kind, const std::string& text) override { shown->push_back({kind, text}); }
    MsgAnswer Ask(MsgKind kind, const std::string& text, MsgButtons, MsgAnswer defaultAnswer) override
    {
        shown->push_back({kind, text});
        if (answers->empty()) return defaultAnswer;
        const MsgAnswer a = answers->front();
        answers->pop_front();
        return a;
    }
    std::vector<Shown>* shown;
    std::deque<MsgAnswer>* answers;
};

// Installs a RecordingMessages for the life of the object.
class MessageRecorder {
public:
    MessageRecorder()
    {
        auto rec = std::make_unique<RecordingMessages>();
        rec->shown = &Shown;
        rec->answers = &Answers;
        previous_ = SetMessages(std::move(rec));
    }
    ~MessageRecorder() { SetMessages(std::move(previous_)); }
    std::vector<RecordingMessages::Shown> Shown;
    std::deque<MsgAnswer> Answers;

private:
    std::unique_ptr<UserMessages> previous_;
};

}  // namespace quelm::test
