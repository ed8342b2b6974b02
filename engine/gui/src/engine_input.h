#pragma once
// The engine window's road into the GUI: while a UI system exists, the
// engine window procedure hands its mouse and keyboard messages to it and
// takes the cursor to show from the mouse cursor.

namespace KVSprocade {

void ConnectEngineInput();
void DisconnectEngineInput();

}  // namespace KVSprocade
