// The message boxes of the main window's handlers. Texts are written here in
// UTF-8 and shown in Windows-1252.
#pragma once

#include <string>

#include "platform/dialogs.h"

namespace duz::app {

// Support address appended to the two messages that send the user to the
// technical support.
inline constexpr const char* kSupportAddress = "https://support.vortalis.example/duzired";

struct MessageText {
  const char* Text;     // UTF-8
  const char* Caption;  // UTF-8
  MsgIcon Icon;
  MsgButtons Buttons = MsgButtons::OK;
};

extern const MessageText kMsgPathWithoutInstallation;  // "Erreur de chemin"
extern const MessageText kMsgPackageMissing;           // text continues with the support address
extern const MessageText kMsgApplicationRunning;
extern const MessageText kMsgConfirmUpdate;            // OK/Cancel
extern const MessageText kMsgApplicationNotFound;
extern const MessageText kMsgIncompatible;             // text continues with the support address
extern const MessageText kMsgUpdateDone;
extern const MessageText kMsgConfirmExit;              // OK/Cancel

// The copies that let a failed or killed run be undone.
extern const MessageText kMsgNoRoomForCopies;    // text continues with the sizes
extern const MessageText kMsgCopiesFailed;       // text continues with the reason
extern const MessageText kMsgRestored;           // after a failed run
extern const MessageText kMsgRestoredAtStart;    // text continues with the installation folder
extern const MessageText kMsgRestoreIncomplete;  // text continues with the files left

// Shows m through the installed dialogs; suffix (UTF-8) is appended to the text.
MsgResult ShowMessage(const MessageText& m, const std::string& suffix = {});

}  // namespace duz::app
