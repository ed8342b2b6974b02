// MessageBox and Tooltip.

#include "sprocade/message_box.h"

namespace KVSprocade {

// Both classes pass type and name straight to Window and add no construction steps of their own.
MessageBox::MessageBox(const std::string& type, const std::string& name) : Window(type, name) {}
// The copy constructors copy only the Window part. Neither class copies any member of its own in
// this file.
MessageBox::MessageBox(const MessageBox& other) : Window(other) {}
MessageBox::~MessageBox() = default;

Tooltip::Tooltip(const std::string& type, const std::string& name) : Window(type, name) {}
Tooltip::Tooltip(const Tooltip& other) : Window(other) {}
Tooltip::~Tooltip() = default;

}  // namespace KVSprocade
