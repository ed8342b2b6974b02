// Fuzz target: text laid out by a Label in a rectangle (the DrawText-style
// layout: word breaks, line ends, double-byte characters, '&' prefixes,
// rectangle calculation) and then drawn. The input is a 12-byte header,
// little endian (the format bits as 16 bits, the count, then the
// rectangle's left, top, right and bottom, each as a signed 16-bit value),
// followed by the text.

#include <cstdint>
#include <cstring>
#include <string>

#include "engine_support.h"
#include "fuzz_check.h"
#include "sprocade/label.h"
#include "sprocade/ui_system.h"

using namespace KVSprocade;

namespace {

constexpr size_t kHeader = 12;

int16_t Int16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// The label's items in reach.
class ProbeLabel : public Label {
 public:
  ProbeLabel() : Label(Label::WidgetTypeName, "fuzz") {}
  const std::vector<LabelItem>& Items() const { return items_; }
};

// The GUI and a label with the 12-pixel Song face, made once and kept.
ProbeLabel& TheLabel() {
  static ProbeLabel* label = [] {
    fuzz_engine::Core();
    new UISystem;
    auto* made = new ProbeLabel;
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, "宋体");
    if (!font || !made->SetFont(font)) std::abort();
    made->setWindowRect(0, 0, 320, 240);
    // Glyphs of both widths drawn once: the font library loads what it
    // keeps for the process on first use.
    made->AddText("Song 宋体 &&", 0, 0, 0xFFFFFFFF);
    EngineCore* core = fuzz_engine::Core();
    if (core->Gfx_BeginScene()) {
      made->Render();
      core->Gfx_EndScene();
    }
    made->Clear();
    return made;
  }();
  return *label;
}

}  // namespace

// The font is set up and used before the first input: what the font
// library keeps for the process is not an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheLabel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  ProbeLabel& label = TheLabel();
  const UINT format = static_cast<uint16_t>(Int16(data));
  const int count = Int16(data + 2);
  RECT rect{Int16(data + 4), Int16(data + 6), Int16(data + 8), Int16(data + 10)};
  const std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  label.Clear();
  label.AddText(text.c_str(), count, &rect, format, 0xFFFFFFFF);
  const size_t laid = strnlen(text.c_str(), count < 0 ? text.size() : static_cast<size_t>(count));
  if (format & Label::FormatCalcRect && !(format & Label::FormatTabStop)) FUZZ_CHECK(label.Items().empty());
  // Every line takes at least a byte of the text, and none holds a line end.
  FUZZ_CHECK(label.Items().size() <= laid);
  for (const LabelItem& item : label.Items()) {
    FUZZ_CHECK(!item.text.empty());
    FUZZ_CHECK(item.text.find_first_of("\r\n") == std::string::npos);
  }

  EngineCore* core = fuzz_engine::Core();
  if (core->Gfx_BeginScene()) {
    label.Render();
    core->Gfx_EndScene();
  }
  return 0;
}
