#pragma once

// The kiosk's colours, font and card text sizes.
namespace kestro::palette {

// The family that style::font() asks for.
inline constexpr const char* FONT = "Calibri";
// A metric-compatible family installed on Linux kiosks for FONT.
inline constexpr const char* FONT_SUBSTITUTE = "Carlito";
inline constexpr const char* TRANSPARENT = "transparent";

// In the scales a higher number is a darker colour: 05 is almost white here, and 100 almost black.
inline constexpr const char* BLUE_05 = "#F3F6FA";
inline constexpr const char* BLUE_10 = "#CFDCEB";
inline constexpr const char* BLUE_20 = "#AFC5DE";
inline constexpr const char* BLUE_30 = "#87A7CD";
inline constexpr const char* BLUE_40 = "#5F8ABD";
inline constexpr const char* BLUE_50 = "#376DAC";
inline constexpr const char* BLUE_60 = "#0F509C";
inline constexpr const char* BLUE_70 = "#0D4382";
inline constexpr const char* BLUE_80 = "#0A3568";
inline constexpr const char* BLUE_90 = "#08284E";
inline constexpr const char* BLUE_100 = "#051B34";
// The first of the pair is the lighter one. The primary role below is built on it, so a change
// here also recolours filled buttons and the border of a focused text entry.
inline constexpr const char* BLUE_GRADIENT_1 = "#1E62B0";
inline constexpr const char* BLUE_GRADIENT_2 = "#094891";

// Face guidance outline: a good face, and one that is not yet.
inline constexpr const char* GUIDANCE_GOOD = "#22B45A";
inline constexpr const char* GUIDANCE_WARN = "#F2A516";
// This scale starts at 20; it has no counterpart to BLUE_05 and BLUE_10.
inline constexpr const char* GREEN_20 = "#BDCFCB";
inline constexpr const char* GREEN_30 = "#9BB7B1";
inline constexpr const char* GREEN_40 = "#7A9F97";
inline constexpr const char* GREEN_50 = "#59877D";
inline constexpr const char* GREEN_60 = "#386F63";
inline constexpr const char* GREEN_70 = "#2F5D53";
inline constexpr const char* GREEN_80 = "#254A42";
inline constexpr const char* GREEN_90 = "#1C3832";
inline constexpr const char* GREEN_100 = "#132521";
inline constexpr const char* GREEN_GRADIENT_1 = "#3C796B";
inline constexpr const char* GREEN_GRADIENT_2 = "#316257";

// Neutral greys, with red, green and blue equal in each entry. In spite of the name the low
// numbers are close to white.
inline constexpr const char* BLACK_01 = "#FEFEFE";
inline constexpr const char* BLACK_05 = "#FAFAFA";
inline constexpr const char* BLACK_10 = "#F3F3F3";
inline constexpr const char* BLACK_15 = "#ECECEC";
inline constexpr const char* BLACK_20 = "#E3E3E3";
// Background of a disabled button in style::filled_button(), where BLACK_60 is its text.
inline constexpr const char* BLACK_30 = "#D7D7D7";
inline constexpr const char* BLACK_40 = "#C9C9C9";
inline constexpr const char* BLACK_50 = "#A6A6A6";
inline constexpr const char* BLACK_60 = "#898989";
inline constexpr const char* BLACK_70 = "#656565";
inline constexpr const char* BLACK_80 = "#4E4E4E";
inline constexpr const char* BLACK_90 = "#303030";
// The focus ring colour in style.h has the same value but is a separate constant, so changing one
// leaves the other as it was.
inline constexpr const char* BLACK_100 = "#111111";

// Pure white; the QR code popup also uses it as its plain background.
inline constexpr const char* GRADIENT_1_COLOR_1 = "#FFFFFF";
inline constexpr const char* GRADIENT_1_COLOR_2 = "#D7E1EC";

inline constexpr const char* PRIMARY_DEFAULT = BLUE_GRADIENT_1;
inline constexpr const char* PRIMARY_HOVER = BLUE_80;
inline constexpr const char* PRIMARY_BORDER = BLUE_80;
inline constexpr const char* PRIMARY_FOCUS = BLUE_GRADIENT_1;
inline constexpr const char* SECONDARY_DEFAULT = GREEN_GRADIENT_1;
inline constexpr const char* SECONDARY_HOVER = GREEN_80;
inline constexpr const char* SECONDARY_FOCUS = GREEN_GRADIENT_1;
inline constexpr const char* SECONDARY_BORDER = GREEN_80;
// The risky answer of a question (Yes to unregister or to close).
inline constexpr const char* DANGER_DEFAULT = "#E3162A";
inline constexpr const char* DANGER_HOVER = "#B01020";
// Around a focus ring drawn over the camera picture.
inline constexpr const char* FOCUS_HALO = "#FFFFFF";
// Footer texts the operator should act on (punches waiting or set aside, a
// wrong clock): 5:1 or more against either end of the footer's gradient.
inline constexpr const char* FOOTER_WARNING = "#9C3D00";

inline constexpr const char* RESULT_VIEW_CHECKIN_BACKGROUND_COLOR = "#307A5E";
// The same red as DANGER_DEFAULT, written out again, so the two can be changed independently.
inline constexpr const char* RESULT_VIEW_CHECKOUT_BACKGROUND_COLOR = "#E3162A";
inline constexpr const char* RESULT_VIEW_ACCESS_BACKGROUND_COLOR = "#D6ad30";
// A punch kept until the server is back: amber, dark enough to read on BLACK_05.
inline constexpr const char* PUNCH_KEPT_COLOR = "#B26A00";
inline constexpr const char* RESULT_VIEW_SEPARATOR_COLOR = "#CAC4D0";
inline constexpr const char* RESULT_VIEW_BACKGROUND_COLOR = "#424242";
inline constexpr int RESULT_VIEW_TEXT_SIZE = 20;
inline constexpr int RESULT_VIEW_EVENT_TEXT_SIZE = 30;
// Runs from white to a neutral grey, whereas GRADIENT_1 above ends in a bluish one.
inline constexpr const char* CARD_GRADIENT_1_COLOR_1 = "#FFFFFF";
inline constexpr const char* CARD_GRADIENT_1_COLOR_2 = "#E1E1E1";

}  // namespace kestro::palette
