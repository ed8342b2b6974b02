#pragma once
// MessageBox and Tooltip: window classes with an identity of their own and
// nothing more than Window: no factory makes them, so a game constructs
// one itself and places it like any other window. The tooltip's event
// names are declared for games that give it behaviour; the toolkit never
// fires them.
//
// User-interface thread only; nothing is locked.

#include <string>

#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API MessageBox : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;

  MessageBox(const std::string& type, const std::string& name);
  MessageBox(const MessageBox& other);
  ~MessageBox() override;
};

class SPROCADE_API Tooltip : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;
  static const std::string EventHoverTimeChanged;
  static const std::string EventDisplayTimeChanged;
  static const std::string EventFadeTimeChanged;
  static const std::string EventTooltipActive;
  static const std::string EventTooltipInactive;

  Tooltip(const std::string& type, const std::string& name);
  Tooltip(const Tooltip& other);
  ~Tooltip() override;
};

}  // namespace KVSprocade
