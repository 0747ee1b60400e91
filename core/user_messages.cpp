/*
 * Holds the one messenger of the process and the headless form that it starts with. Messages() and
 * SetMessages() both work on the owning pointer that Current() returns, so an installed messenger
 * serves the calls that follow.
 */
#include "core/user_messages.h"

#include <iostream>

namespace quelm {
namespace {

const char* KindLabel(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return "Information: ";
    case MsgKind::Warning: return "Warning: ";
    case MsgKind::Error: return "Error: ";
    case MsgKind::Confirmation: return "Question: ";
    case MsgKind::Plain: break;
    }
    return "";
}

const char* AnswerLabel(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::OK: return "OK";
    case MsgAnswer::Cancel: return "Cancel";
    case MsgAnswer::Yes: return "Yes";
    case MsgAnswer::No: return "No";
    }
    return "";
}

std::unique_ptr<UserMessages>& Current()
{
    // Made on the first call, so that even a message sent during static initialisation finds a
    // messenger.
    static std::unique_ptr<UserMessages> current = std::make_unique<HeadlessMessages>();
    return current;
}

}  // namespace

void HeadlessMessages::Show(MsgKind kind, const std::string& text)
{
    std::cerr << KindLabel(kind) << text << '\n';
}

MsgAnswer HeadlessMessages::Ask(MsgKind kind, const std::string& text, MsgButtons,
                                MsgAnswer defaultAnswer)
{
    std::cerr << KindLabel(kind) << text << " [answered " << AnswerLabel(defaultAnswer) << "]\n";
    return defaultAnswer;
}

UserMessages& Messages() { return *Current(); }

std::unique_ptr<UserMessages> SetMessages(std::unique_ptr<UserMessages> messages)
{
    auto previous = std::move(Current());
    // The move above left the pointer null. A null argument brings back a headless messenger, so
    // that Messages() has something to dereference.
    Current() = messages ? std::move(messages) : std::make_unique<HeadlessMessages>();
    return previous;
}

}  // namespace quelm
