#include "ui/app/chinese_ui_font.h"

// Fontconfig picks the font per glyph with that font's own metrics, and the
// Fusion style sets group box titles above their frame: nothing is cut.
void UseChineseUiFont() {}
