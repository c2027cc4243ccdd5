#pragma once

namespace qv {

// The layout is given in twips; 15 twips are one pixel at 96 dots per inch.
// Rounds to the nearest pixel.
constexpr int twipsToPixels(int twips)
{
    return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

} // namespace qv
