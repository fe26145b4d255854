/*
 * Defines the 57 named colour constants declared in color.h. Each uses the three-component
 * constructor, which makes it opaque, except the last, which uses the four-component one. Because
 * the objects are constinit, each initialiser must be a constant expression. The constructors call
 * the non-constexpr WarnLimited when a component exceeds 255, so a value above 255 here would fail
 * to compile instead of warning at run time. color_test.cpp checks each constant's hexadecimal
 * text and alpha, so any changed value must be changed there as well.
 */
#include "system/color.h"

// The named colours. constinit: they hold their values before any dynamic
// initialiser of the library runs, so code run at load may use them.
namespace KxSystem {

// The arguments are red, green and blue, each from 0 to 255.
constinit const KxColor KxNamedColor01(0, 0, 0);
constinit const KxColor KxNamedColor02(0, 0, 255);
constinit const KxColor KxNamedColor03(175, 214, 255);
constinit const KxColor KxNamedColor04(220, 175, 90);
constinit const KxColor KxNamedColor05(175, 117, 89);
constinit const KxColor KxNamedColor06(245, 175, 145);
constinit const KxColor KxNamedColor07(0, 255, 255);
constinit const KxColor KxNamedColor08(0, 0, 128);
constinit const KxColor KxNamedColor09(102, 0, 0);
constinit const KxColor KxNamedColor10(0, 128, 128);
constinit const KxColor KxNamedColor11(0, 128, 0);
constinit const KxColor KxNamedColor12(64, 64, 64);
constinit const KxColor KxNamedColor13(128, 0, 128);
constinit const KxColor KxNamedColor14(170, 85, 0);
constinit const KxColor KxNamedColor15(94, 0, 94);
constinit const KxColor KxNamedColor16(170, 0, 0);
constinit const KxColor KxNamedColor17(160, 0, 66);
constinit const KxColor KxNamedColor18(255, 76, 76);
constinit const KxColor KxNamedColor19(128, 128, 0);
constinit const KxColor KxNamedColor20(255, 220, 70);
constinit const KxColor KxNamedColor21(0, 255, 0);
constinit const KxColor KxNamedColor22(46, 139, 87);
constinit const KxColor KxNamedColor23(152, 255, 179);
constinit const KxColor KxNamedColor24(180, 180, 180);
constinit const KxColor KxNamedColor25(255, 0, 101);
constinit const KxColor KxNamedColor26(160, 160, 255);
constinit const KxColor KxNamedColor27(184, 160, 66);
constinit const KxColor KxNamedColor28(160, 255, 160);
constinit const KxColor KxNamedColor29(191, 191, 191);
constinit const KxColor KxNamedColor30(255, 140, 75);
constinit const KxColor KxNamedColor31(255, 140, 255);
constinit const KxColor KxNamedColor32(255, 124, 112);
constinit const KxColor KxNamedColor33(170, 255, 0);
constinit const KxColor KxNamedColor34(192, 0, 192);
constinit const KxColor KxNamedColor35(255, 156, 0);
constinit const KxColor KxNamedColor36(112, 112, 255);
constinit const KxColor KxNamedColor37(140, 112, 76);
constinit const KxColor KxNamedColor38(140, 255, 140);
constinit const KxColor KxNamedColor39(255, 112, 66);
constinit const KxColor KxNamedColor40(255, 0, 255);
constinit const KxColor KxNamedColor41(255, 112, 112);
constinit const KxColor KxNamedColor42(255, 255, 112);
constinit const KxColor KxNamedColor43(79, 70, 0);
constinit const KxColor KxNamedColor44(69, 94, 69);
constinit const KxColor KxNamedColor45(83, 76, 66);
constinit const KxColor KxNamedColor46(255, 128, 0);
constinit const KxColor KxNamedColor47(140, 140, 135);
constinit const KxColor KxNamedColor48(255, 0, 128);
constinit const KxColor KxNamedColor49(255, 171, 187);
constinit const KxColor KxNamedColor50(170, 0, 255);
constinit const KxColor KxNamedColor51(255, 0, 0);
constinit const KxColor KxNamedColor52(255, 69, 0);
constinit const KxColor KxNamedColor53(71, 71, 184);
constinit const KxColor KxNamedColor54(0, 250, 109);
constinit const KxColor KxNamedColor55(240, 240, 235);
constinit const KxColor KxNamedColor56(58, 144, 255);
// The only four-argument definition: white with alpha 0.
constinit const KxColor KxNamedColor57(255, 255, 255, 0);

}  // namespace KxSystem
