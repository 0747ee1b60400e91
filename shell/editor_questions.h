#pragma once
// The questions every editor asks the same way.
class QDialog;

namespace quelm {

// The Cancel button of an editor: "Cancel all Changes?" (Yes, No); on Yes the
// window closes with the Cancel result, on No it stays open.
void CancelAllChanges(QDialog& Editor);

}  // namespace quelm
