/*
 * Rejects the given dialog only after a Yes, so the code that ran it can undo the edits.
 */
#include "shell/editor_questions.h"

#include <QDialog>

#include "core/user_messages.h"

namespace quelm {

void CancelAllChanges(QDialog& Editor)
{
    if (Messages().Ask(MsgKind::Confirmation, "Cancel all Changes?", MsgButtons::YesNo, MsgAnswer::No) ==
        MsgAnswer::Yes)
        Editor.reject();
}

}  // namespace quelm
