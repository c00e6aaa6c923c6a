#pragma once
// The window's texts are Chinese, so its font must carry Chinese glyphs.

// Where the system's UI font has no Chinese glyphs (an English Windows, Wine),
// Qt borrows them from another font whose glyphs stand taller than the text
// rects the system font's metrics size, and titles drawn at a widget's top
// edge (group boxes) lose their upper half. Makes the application font a
// Chinese one of the same size in that case.
void UseChineseUiFont();
