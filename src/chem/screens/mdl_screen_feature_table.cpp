// The feature table of the MDL screen. The constructor registers 893
// descriptions in a fixed order, building on the way the patterns and setters
// that detect them; the k-th new description gets entry k of the bit-order
// table, so moving, adding or dropping one registration changes the bit of
// every later feature and makes stored screens unreadable.
#include <array>
#include <string>
#include <vector>

#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_element_props.h"

namespace KxChem {

namespace {

// Feature indices 46 to 412, the features registered by description alone
// (blocks of them are registered between the pattern families below).
constexpr const char* kMDLFeatureTexts[] = {
    "bridge head atom", "3-membered ring", "3-membered ring min 1 hetero", "3-membered C~C~C",            // 46
    "3-membered O~C~C", "3-membered N~C~C", "3-membered uncommon", "4-membered ring",                     // 50
    "4-membered ring min 1 hetero", "4-membered C~C~C~C", "4-membered O~C~C~C", "4-membered N~C~C~C",     // 54
    "4-membered uncommon", "5-membered ring (1X)", "5-membered ring (2X)",                                // 58
    "5-membered ring min 1 hetero (1X)", "5-membered ring min 1 hetero (2X)",                             // 61
    "5-membered ring min 2 hetero", "5-membered ring min 3 hetero", "5-membered ring min 4 carbons",      // 63
    "5-membered ring min 1 N", "5-membered ring min 2 N", "5-membered ring min 1 O",                      // 66
    "5-membered ring min 1 S", "5-membered aromatic ring", "5-membered aromatic ring exactly 1 N",        // 69
    "5-membered aromatic ring min 1 N", "5-membered aromatic ring min 1 O",                               // 72
    "5-membered aromatic ring min 1 S", "5-membered saturated ring",                                      // 74
    "5-membered saturated ring min 1 N", "5-membered saturated ring min 1 O", "5-membered carbon ring",   // 76
    "5-membered C-C-C-C-C", "5-membered N-C-C-C-C", "5-membered N-C=C-C=C", "5-membered C~C~C~C~C",       // 79
    "5-membered N~C~C~C~C", "5-membered N~N~C~C~C", "5-membered N~C~N~C~C", "5-membered O~C~C~C~C",       // 83
    "5-membered O~C~O~C~C", "5-membered S~C~C~C~C", "5-membered S~C~N~C~C", "5-membered uncommon",        // 87
    "6-membered ring (1X)", "6-membered ring (2X)", "6-membered ring (3X)",                               // 91
    "6-membered ring min 1 hetero (1X)", "6-membered ring min 1 hetero (2X)",                             // 94
    "6-membered ring min 2 hetero (1X)", "6-membered ring min 3 hetero (1X)",                             // 96
    "6-membered ring min 5 carbons", "6-membered ring min 1 N", "6-membered ring min 2 N",                // 98
    "6-membered ring min 1 O", "6-membered ring min 1 S", "6-membered aromatic ring (1X)",                // 101
    "6-membered aromatic ring (2X)", "6-membered aromatic ring min 1 N",                                  // 104
    "6-membered aromatic ring min 1 O", "6-membered aromatic ring min 1 S",                               // 106
    "6-membered saturated ring", "6-membered saturated ring min 1 N",                                     // 108
    "6-membered saturated ring min 1 O", "6-membered carbon ring (1X)", "6-membered carbon ring (2X)",    // 110
    "6-membered C-C-C-C-C-C", "6-membered C=C-C-C-C-C", "6-membered C=C-C=C-C-C",                         // 113
    "6-membered C=C-C=C-C=C", "6-membered N-C-C-C-C-C", "6-membered C~C~C~C~C~C",                         // 116
    "6-membered N~C~C~C~C~C", "6-membered N~N~C~C~C~C", "6-membered N~C~N~C~C~C",                         // 119
    "6-membered N~C~C~N~C~C", "6-membered O~C~C~C~C~C", "6-membered uncommon", "7-membered ring",         // 122
    "7-membered ring min 1 hetero", "7-membered ring min 2 hetero", "7-membered aromatic ring",           // 126
    "7-membered saturated ring", "8-membered ring", "8-membered ring min 1 hetero",                       // 129
    "8-membered ring min 2 hetero", "9-membered ring", "9-membered ring min 1 hetero",                    // 132
    "9-membered ring min 2 hetero", "10-12-membered ring", "13-15-membered ring",                         // 135
    "16-19-membered ring", "20-24-membered ring", "25-30-membered ring", "5-membered orto (1X)",          // 138
    "5-membered orto (2X)", "5-membered orto (3X)", "5-membered orto (hetero)", "5-membered orto C-C",    // 142
    "5-membered orto C-N", "5-membered orto C-O", "5-membered orto C-S", "5-membered meta (1X)",          // 146
    "5-membered meta (2X)", "5-membered meta (3X)", "5-membered meta (hetero)", "5-membered meta C-C",    // 150
    "5-membered meta C-N", "5-membered meta C-O", "5-membered meta C-S", "6-membered orto (1X)",          // 154
    "6-membered orto (2X)", "6-membered orto (3X)", "6-membered orto (4X)", "6-membered orto (hetero)",   // 158
    "6-membered orto C-C", "6-membered orto C-N", "6-membered orto C-O", "6-membered orto C-S",           // 162
    "6-membered orto N-N", "6-membered orto O-N", "6-membered orto N-O", "6-membered N orto C",           // 166
    "6-membered N orto N", "6-membered N orto O", "6-membered meta (1X)", "6-membered meta (2X)",         // 170
    "6-membered meta (3X)", "6-membered meta (4X)", "6-membered meta (hetero)", "6-membered meta C-C",    // 174
    "6-membered meta C-N", "6-membered meta C-O", "6-membered meta C-S", "6-membered meta N-N",           // 178
    "6-membered meta O-N", "6-membered meta N-O", "6-membered N meta C", "6-membered N meta N",           // 182
    "6-membered N meta O", "6-membered para (1X)", "6-membered para (2X)", "6-membered para (3X)",        // 186
    "6-membered para (4X)", "6-membered para (hetero)", "6-membered para C-C", "6-membered para C-N",     // 190
    "6-membered para C-O", "6-membered para C-S", "6-membered para N-N", "6-membered para O-N",           // 194
    "6-membered para N-O", "6-membered N para C", "6-membered N para N", "6-membered N para O",           // 198
    "7-membered orto", "7-membered meta", "7-membered para", "C- exo (1X)", "C- exo (2X)",                // 202
    "C- exo (3X)", "C= exo", "C- exo 5-membered", "C= exo 5-membered", "C- exo 6-membered",               // 207
    "C= exo 6-membered", "N- exo (1X)", "N- exo (2X)", "N- exo (3X)", "N= exo", "N- exo 5-membered",      // 212
    "N= exo 5-membered", "N- exo 6-membered", "N= exo 6-membered", "O- exo (1X)", "O- exo (2X)",          // 218
    "O= exo (1X)", "O- exo 5-membered", "O= exo 5-membered", "O- exo 6-membered", "O= exo 6-membered",    // 223
    "S- exo", "S= exo", "triple bond", "(+) charge", "(-) charge", "[CH>=1] (1X)", "[CH>=1] (2X)",        // 228
    "[CH>=1] (3X)", "[CH>=1] (4X)", "[CH>=2] (1X)", "[CH>=2] (2X)", "[CH>=2] (3X)", "[CH>=3] (1X)",       // 235
    "[CH>=3] (2X)", "[CH>=3] (3X)", "=[CH2]", "#[CH]", "nitrogen (1X)", "nitrogen (2X)",                  // 241
    "nitrogen (3X)", "nitrogen (4X)", "nitrogen aromatic (1X)", "nitrogen aromatic (2X)",                 // 247
    "nitrogen aromatic (3X)", "nitrogen aromatic (4X)", "nitrogen aliphatic (1X)",                        // 251
    "nitrogen aliphatic (2X)", "nitrogen aliphatic (3X)", "nitrogen in ring (1X)",                        // 254
    "nitrogen in ring (2X)", "nitrogen in ring (3X)", "nitrogen in ring (4X)",                            // 257
    "nitrogen min val 2 (1X)", "nitrogen min val 2 (2X)", "nitrogen min val 2 (3X)",                      // 260
    "nitrogen min val 3 (1X)", "nitrogen min val 3 (2X)", "nitrogen min val 3 (3X)",                      // 263
    "nitrogen min val 4 (1X)", "N= (1X)", "N= (2X)", "N# (1X)", "[NX1]", "[NX2]", "[NX3]", "[NX4]",       // 266
    "[NH0]", "[NH1]", "[NH2]", "[NH>=1] (1X)", "[NH>=1] (2X)", "[NH>=2] (1X)", "[NH>=2] (2X)",            // 274
    "N ring neighs (radius 1) (1X)", "N ring neighs (radius 1) (2X)", "N ring neighs (radius 2) (1X)",    // 281
    "N ring neighs (radius 2) (2X)", "N ring neighs (radius 3) (1X)", "N ring neighs (radius 3) (2X)",    // 284
    "oxygen (1X)", "oxygen (2X)", "oxygen (3X)", "oxygen (4X)", "oxygen aromatic",                        // 287
    "oxygen aliphatic (1X)", "oxygen aliphatic (2X)", "oxygen in ring (1X)", "oxygen in ring (2X)",       // 292
    "oxygen min val 2 (1X)", "oxygen min val 2 (2X)", "oxygen min val 2 (3X)", "oxygen min val 2 (4X)",   // 296
    "oxygen min val 3 (1X)", "oxygen min val 3 (2X)", "O= (1X)", "O= (2X)", "O= (3X)", "[OX1]",           // 300
    "[OX2]", "[OX3]", "[OH0]", "[OH1]", "[OH>=1] (1X)", "[OH>=1] (2X)",                                   // 306
    "O ring neighs (radius 1) (1X)", "O ring neighs (radius 1) (2X)", "sulphate (1X)", "sulphate (2X)",   // 312
    "sulphate (3X)", "sulphate aromatic", "sulphate aliphatic (1X)", "sulphate aliphatic (2X)",           // 316
    "sulphate min val 2 (1X)", "sulphate min val 2 (2X)", "sulphate min val 3 (1X)",                      // 320
    "sulphate min val 4 (1X)", "sulphate min val 6 (1X)", "S= (1X)", "S= (2X)", "[SX1]", "[SX2]",         // 323
    "[SX4]", "[SH1]", "S ring neighs (radius 1)", "S ring neighs (radius 2)",                             // 329
    "S ring neighs (radius 3)", "phosphate (1X)", "phosphate (2X)", "phosphate aromatic (1X)",            // 333
    "phosphate aliphatic (1X)", "phosphate min val 2 (1X)", "phosphate min val 2 (2X)",                   // 337
    "phosphate min val 3 (1X)", "phosphate min val 3 (2X)", "phosphate min val 4 (1X)",                   // 340
    "phosphate min val 4 (2X)", "[PX4]", "min 2 hetero neighs (radius 1) (1X)",                           // 343
    "min 2 hetero neighs (radius 1) (2X)", "min 2 hetero neighs (radius 1) (3X)",                         // 346
    "min 2 hetero neighs (radius 1) (4X)", "min 3 hetero neighs (radius 1) (1X)",                         // 348
    "min 3 hetero neighs (radius 1) (2X)", "min 3 hetero neighs (radius 1) (3X)",                         // 350
    "min 3 hetero neighs (radius 1) (4X)", "min 4 hetero neighs (radius 1) (1X)",                         // 352
    "min 4 hetero neighs (radius 1) (2X)", "min 2 hetero neighs (radius 2) (1X)",                         // 354
    "min 2 hetero neighs (radius 2) (2X)", "min 2 hetero neighs (radius 2) (3X)",                         // 356
    "min 2 hetero neighs (radius 2) (4X)", "min 3 hetero neighs (radius 2) (1X)",                         // 358
    "min 3 hetero neighs (radius 2) (2X)", "min 3 hetero neighs (radius 2) (3X)",                         // 360
    "min 3 hetero neighs (radius 2) (4X)", "min 4 hetero neighs (radius 2) (1X)",                         // 362
    "min 4 hetero neighs (radius 2) (2X)", "min 4 hetero neighs (radius 2) (3X)",                         // 364
    "min 4 hetero neighs (radius 2) (4X)", "C(=C)(-C)-C", "C(~C)(~C)(C)~C (in ring)", "N-C-C", "N-C=C",   // 366
    "N-C-N", "N-C=N", "C-N-N", "C-N=N", "C(-C)(-C)-N", "C(=C)(-C)-N", "C(~C)(~C)=N", "N(-C)(-C)-C",       // 371
    "C(~C)(~C)~N (in ring)", "C(~C)(~N)~N (in ring)", "N(~C)(~C)~C (in ring)", "O-C-C", "O-C=C",          // 379
    "O-C-O", "O-C=O", "O=C-C=C", "O-C-C-O", "O=C-C=O", "O=C~C~C~C=O", "C(-C)(-C)-O", "C(-C)(-C)=O",       // 384
    "C(=C)(-C)-O", "C(-C)(=O)-O", "C(~C)(~C)~O (in ring)", "S~C~S", "C(-C)(-C)-S", "N-C-O", "N-C=O",      // 392
    "N=C=O", "O=N-O", "O-N-C", "O=N-C", "C(-N)(=O)-O", "C(-C)(=O)-N", "N(-C)(=O)-O", "C(-N)(-N)=O",       // 399
    "tertiary uncommon", "tertiary rare", "quaternary uncommon", "quaternary rare", "path uncommon",      // 407
    "path rare",                                                                                          // 412
};

// SMARTS lists, each in its order.
constexpr const char* kCarbon[] = {
    "[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#6]~[#6]",
    "[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#6]",
    "[#6]~[#6]~[#6](~[#6])~[#6]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#6]",
    "[#6]~[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6](~[#6])~[#6]",
    "[#6]~[#6]~[#6]~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#6]~[#6]",
    "[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#6])~[#6]~[#6]",
    "[#6]~[#6](~[#6])~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]~[#6]",
};

// This list is nitrogen trees of carbon (#6) and nitrogen (#7) joined by "~", the SMARTS bond that
// matches any order. Parentheses open a branch, so "[#6]~[#7](~[#6])~[#6]" is a nitrogen with
// three carbon neighbours. The list is registered under "nitrogen pattern: " right after features
// 369 to 381, so reordering entries moves their bits.
constexpr const char* kNitrogen[] = {
    "[#7]~[#7]~[#7]", "[#6]~[#7]~[#7]", "[#6](~[#7])~[#7]", "[#6]~[#7]~[#6]", "[#6]~[#6]~[#7]",
    "[#6](~[#7])~[#7]~[#7]", "[#6]~[#7]~[#7]~[#6]", "[#6]~[#7](~[#6])~[#6]", "[#6]~[#6]~[#7]~[#7]",
    "[#6]~[#6](~[#7])~[#7]", "[#6](~[#6]~[#7])~[#7]", "[#6]~[#7]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]",
    "[#6]~[#6]~[#6]~[#7]", "[#6]~[#7](~[#6])~[#7]", "[#6](~[#7])(~[#7])~[#7]", "[#7]~[#7]~[#7]~[#7]",
    "[#6]~[#7](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#7])~[#7]~[#7]", "[#6]~[#7]~[#7]~[#6]~[#7]",
    "[#6]~[#7]~[#6]~[#7]~[#7]", "[#6](~[#6]~[#7]~[#7])~[#7]", "[#6](~[#7])~[#7]~[#6]~[#7]",
    "[#6]~[#6](~[#6])~[#7]~[#7]", "[#6]~[#6]~[#7]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#7])~[#7]",
    "[#6]~[#6]~[#6]~[#7]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#6]", "[#6]~[#6](~[#7])~[#7]~[#6]",
    "[#6](~[#6]~[#6]~[#7]~[#6])", "[#6]~[#7]~[#6]~[#6]~[#7]", "[#6]~[#6](~[#6]~[#7])~[#7]",
    "[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]",
    "[#6]~[#6]~[#7]~[#6]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#6]~[#6]~[#6]~[#7]",
    "[#6]~[#7](~[#6]~[#7])~[#7]", "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#7]",
    "[#6]~[#7]~[#7](~[#6])~[#6]", "[#6]~[#6]~[#7](~[#6])~[#7]", "[#6](~[#6](~[#7])~[#7])~[#7]",
    "[#6]~[#6]~[#7]~[#7]~[#7]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#7]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#6]",
    "[#6]~[#6](~[#6])~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#6]~[#7]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#6]",
    "[#6]~[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#7]",
    "[#6]~[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#7]", "[#6]~[#6]~[#7](~[#6])~[#6]~[#7]",
    "[#6]~[#6](~[#6]~[#6]~[#7])~[#7]", "[#6](~[#6]~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#7]",
    "[#6]~[#6](~[#6]~[#7])~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#7]~[#6]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#7]",
    "[#6]~[#7](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#7]",
    "[#6]~[#7]~[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7](~[#6])~[#6]",
    "[#6]~[#6](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#6]~[#7](~[#6])~[#6]~[#6]", "[#6]~[#6]~[#6]~[#7](~[#6])~[#6]",
    "[#6]~[#7]~[#6]~[#7](~[#6])~[#6]", "[#6](~[#6]~[#7]~[#6]~[#7])~[#7]", "[#6]~[#6](~[#7]~[#6])~[#7]~[#6]",
    "[#6]~[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#7])~[#7]~[#6]",
    "[#6]~[#6]~[#7]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#7]",
};

// This list is carbon–oxygen (#8) trees in registration order under "oxygen pattern: ", after
// features 382 to 394. For example, "[#6](~[#8])~[#8]" is one carbon carrying two oxygens,
// whatever the bond orders.
constexpr const char* kOxygen[] = {
    "[#6]~[#8]~[#6]", "[#6](~[#8])~[#8]", "[#6]~[#6]~[#8]", "[#6](~[#6]~[#8])~[#8]", "[#6]~[#8]~[#6]~[#8]",
    "[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6](~[#8])~[#8]~[#6]",
    "[#6]~[#6]~[#8]~[#6]~[#6]", "[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]",
    "[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6])~[#8]",
    "[#6]~[#6](~[#6])~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#8]",
    "[#8]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6](~[#6](~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#8]",
    "[#6]~[#6](~[#6])(~[#8])~[#8]", "[#6]~[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#8]",
    "[#6]~[#6]~[#6]~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6](~[#6])~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6](~[#6](~[#6]~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]~[#8]", "[#6]~[#6](~[#6])~[#6](~[#8])~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#8]",
    "[#6]~[#6](~[#6](~[#6])~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#8])~[#8]~[#6]",
    "[#6]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6]~[#8]~[#6](~[#6])~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]~[#6]",
    "[#6]~[#6]~[#8]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#8]~[#6]",
    "[#6]~[#6](~[#6])~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#8]",
};

// Every entry is rooted at sulphur (#16), with up to five carbons around it. The list is
// registered under "sulphate pattern: " after the two sulphur features 395 and 396.
constexpr const char* kSulphur[] = {
    "[#16](~[#6])~[#6]", "[#16]~[#6]~[#6]", "[#16]~[#6](~[#6])~[#6]", "[#16]~[#6]~[#6]~[#6]",
    "[#16](~[#6])~[#6]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]", "[#16]~[#6](~[#6])~[#6]~[#6]",
    "[#16](~[#6])~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#6]",
    "[#16](~[#6]~[#6])~[#6]~[#6]", "[#16]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#6]~[#6]",
    "[#16](~[#6])~[#6](~[#6])~[#6]~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]~[#6]", "[#16]~[#6](~[#6]~[#6])~[#6]~[#6]",
    "[#16]~[#6](~[#6])~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]~[#6]",
};

// This list is nitrogen–oxygen trees, registered under "nitrogen - oxygen pattern: " directly
// after features 397 to 406. It opens with "[#8]~[#7]", a nitrogen and an oxygen joined by any
// bond.
constexpr const char* kNitrogenOxygen[] = {
    "[#8]~[#7]", "[#7](~[#8])~[#8]", "[#6]~[#7]~[#8]", "[#6](~[#7])~[#8]", "[#6]~[#8]~[#7]", "[#6](~[#7]~[#7])~[#8]",
    "[#6]~[#7](~[#8])~[#8]", "[#6](~[#7])(~[#8])~[#8]", "[#6]~[#6]~[#7]~[#8]", "[#6]~[#8]~[#6]~[#7]",
    "[#6](~[#6]~[#8])~[#7]", "[#6]~[#7]~[#6]~[#8]", "[#6]~[#6](~[#7])~[#8]", "[#6]~[#7]~[#8]~[#6]",
    "[#6]~[#6]~[#8]~[#7]", "[#6](~[#7])(~[#7])~[#8]", "[#7]~[#6]~[#6]~[#8]~[#6]~[#8]",
    "[#8]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#6]~[#6]~[#8]~[#6]~[#7]", "[#6]~[#6](~[#7]~[#7])~[#8]",
    "[#6]~[#7]~[#6]~[#8]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#8]", "[#6]~[#7]~[#6](~[#8])~[#8]",
    "[#6]~[#7]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#7](~[#8])~[#8]", "[#6]~[#6]~[#6]~[#7]~[#8]",
    "[#6]~[#6](~[#6])~[#7]~[#8]", "[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#7]",
    "[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#7])~[#8]", "[#6](~[#6]~[#7])~[#6]~[#8]", "[#6]~[#8]~[#6](~[#7])~[#8]",
    "[#6](~[#6](~[#7])~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]~[#6]", "[#6](~[#7]~[#6]~[#8])~[#8]",
    "[#6]~[#7]~[#6](~[#7])~[#8]", "[#6](~[#7])~[#7]~[#6]~[#8]", "[#6](~[#6](~[#7])~[#8])~[#7]",
    "[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#8]", "[#6](~[#6]~[#8])~[#7]~[#7]",
    "[#6](~[#6]~[#7]~[#8])~[#7]", "[#6]~[#6]~[#8]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#8]~[#6]",
    "[#6]~[#7]~[#6]~[#6]~[#6]~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#7]", "[#6]~[#6](~[#6](~[#6])~[#8])~[#7]",
    "[#6]~[#7]~[#6]~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6](~[#6]~[#7])~[#8]", "[#6](~[#6]~[#7]~[#6]~[#8])~[#7]",
    "[#6]~[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#6]~[#8]", "[#6]~[#6](~[#7](~[#6])~[#6])~[#8]",
    "[#6]~[#6](~[#6])~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#7]",
    "[#6]~[#6](~[#6]~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#8]", "[#6]~[#6]~[#7](~[#6])~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#8])~[#7]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#6]~[#8]",
    "[#6]~[#6](~[#6])~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#8]", "[#6]~[#6]~[#6](~[#7]~[#6])~[#8]",
    "[#6]~[#6]~[#7]~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8]~[#6])~[#7]", "[#6]~[#6](~[#6](~[#8])~[#8])~[#7]", "[#6](~[#6]~[#7])~[#6](~[#7])~[#8]",
    "[#6]~[#7]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6](~[#7])~[#8])~[#7]",
};

// This list is nitrogen–sulphur trees, registered under "nitrogen - sulphate pattern: " between
// the nitrogen–oxygen and oxygen–sulphur lists, with no feature registered in between.
constexpr const char* kNitrogenSulphur[] = {
    "[#7]~[#16]", "[#16]~[#6]~[#7]", "[#16]~[#7]~[#6]", "[#16](~[#6])~[#7]", "[#16]~[#6](~[#7])~[#7]",
    "[#16]~[#6]~[#6]~[#7]", "[#16](~[#6])~[#6]~[#7]", "[#16]~[#6]~[#7]~[#6]", "[#16]~[#7]~[#6]~[#6]",
    "[#16](~[#6])~[#7]~[#6]", "[#16]~[#6](~[#6])~[#7]", "[#16](~[#6]~[#6])~[#7]", "[#16]~[#7](~[#6])~[#6]",
    "[#16](~[#6])~[#6](~[#7])~[#7]", "[#16]~[#6](~[#7])~[#7]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#7]",
    "[#16](~[#6]~[#6])~[#6]~[#7]", "[#16](~[#6]~[#6]~[#7]~[#6])", "[#16]~[#6]~[#7]~[#6]~[#6]",
    "[#16](~[#6]~[#6])~[#7]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#7]", "[#16]~[#6]~[#7](~[#6])~[#6]",
    "[#16]~[#6](~[#6])~[#7]~[#6]", "[#16](~[#6](~[#6])~[#6])~[#7]", "[#16](~[#6]~[#6]~[#6])~[#7]",
    "[#16](~[#6])~[#6]~[#7]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#7]", "[#16]~[#6]~[#6]~[#6]~[#7]",
    "[#16](~[#6])~[#6]~[#6]~[#7]", "[#16]~[#7]~[#6](~[#6])~[#6]", "[#16]~[#6](~[#6]~[#6])~[#7]",
    "[#16]~[#7]~[#6]~[#6]~[#6]", "[#16](~[#6])~[#7]~[#6]~[#6]",
};

// This list is oxygen–sulphur trees, registered under "oxygen - sulphate pattern: ". For example,
// "[#16](~[#8])(~[#8])~[#8]" is a sulphur carrying three oxygens.
constexpr const char* kOxygenSulphur[] = {
    "[#8]~[#16]", "[#16](~[#8])~[#8]", "[#16](~[#6])~[#8]", "[#16]~[#6]~[#6]~[#8]", "[#16](~[#6]~[#6])~[#8]",
    "[#16](~[#8])(~[#8])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#16](~[#6])~[#6]~[#6]~[#8]",
    "[#16](~[#6](~[#6])~[#6])~[#8]", "[#16](~[#6]~[#6])(~[#8])~[#8]", "[#16](~[#6]~[#6]~[#6])~[#8]",
    "[#16]~[#6]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#6])~[#8]", "[#16](~[#6])(~[#6]~[#6])~[#8]",
    "[#16](~[#6])(~[#6])~[#8]", "[#16]~[#6](~[#6])~[#6]~[#8]", "[#16]~[#6](~[#6]~[#7])~[#7]",
};

// Phosphorus (#15) appears with one, two or three oxygen neighbours. Each entry is contained in
// the next, so a molecule matching the third also matches the first two.
constexpr const char* kPhosphorusOxygen[] = {
    "[#8]~[#15]", "[#15](~[#8])~[#8]", "[#15](~[#8])(~[#8])~[#8]",
};

// These are trees holding sulphur, nitrogen and oxygen together, registered under "nitrogen -
// oxygen - sulphate pattern: " just before the halide list.
constexpr const char* kNitrogenOxygenSulphur[] = {
    "[#16](~[#7])~[#8]", "[#16](~[#7])(~[#8])~[#8]", "[#16](~[#7]~[#6])~[#8]", "[#16](~[#6])(~[#7])~[#8]",
    "[#7](~[#8])(~[#8])~[#16]", "[#16]~[#6]~[#7]~[#6]~[#8]", "[#16](~[#7]~[#6]~[#6])~[#8]",
    "[#16](~[#6])(~[#7]~[#6])~[#8]", "[#16](~[#6]~[#6])(~[#7])~[#8]", "[#16]~[#7]~[#6]~[#6]~[#8]",
    "[#16]~[#6]~[#6](~[#7])~[#8]", "[#16](~[#7](~[#6])~[#6])~[#8]", "[#16]~[#6]~[#6]~[#7]~[#6]~[#8]",
    "[#16]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#16]~[#6]~[#7]~[#6]~[#6]~[#8]", "[#7]~[#6]~[#16]~[#6]~[#6]~[#7]",
};

// Fluorine (#9) entries come first, then chlorine (#17), including two with chlorine on sulphur.
// Bromine (#35) follows, with the single iodine (#53) entry placed among the bromine ones.
constexpr const char* kHalide[] = {
    "[#6](~[#9])~[#9]", "[#6]~[#6](~[#6])~[#9]", "[#6]~[#6]~[#6]~[#9]", "[#6](~[#6])(~[#7])~[#9]",
    "[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]", "[#6](~[#6]~[#9])~[#7]", "[#6](~[#6]~[#9])~[#8]",
    "[#6]~[#6]~[#6]~[#6]~[#9]", "[#6]~[#6](~[#6])~[#6]~[#9]", "[#6]~[#6]~[#6](~[#6])~[#9]",
    "[#6]~[#6](~[#9])(~[#9])~[#9]", "[#6]~[#6]~[#6](~[#9])~[#9]", "[#6]~[#7]~[#6]~[#6]~[#9]",
    "[#6]~[#6]~[#6]~[#6]~[#6]~[#9]", "[#17]~[#6]~[#6]", "[#17]~[#6]~[#7]", "[#17]~[#6]~[#8]", "[#17]~[#6]~[#6]~[#6]",
    "[#17]~[#6](~[#6])~[#6]", "[#17]~[#6]~[#6]~[#8]", "[#17]~[#16](~[#8])(~[#8])", "[#17]~[#16](~[#8])(~[#6])",
    "[#17]~[#6]~[#6]~[#7]", "[#17]~[#6](~[#6])(~[#7])", "[#17]~[#6](~[#6])~[#8]", "[#17]~[#6]~[#7]~[#6]~[#6]",
    "[#17]~[#6]~[#6]~[#6]~[#6]", "[#17]~[#6](~[#6]~[#6])~[#8]", "[#17]~[#6]~[#6]~[#6]~[#7]",
    "[#17]~[#6]~[#6](~[#6])~[#6]", "[#17]~[#6]~[#6]~[#7]~[#6]", "[#17]~[#6](~[#6]~[#6])~[#6]~[#6]",
    "[#35]~[#6]~[#6]", "[#53]~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]", "[#35]~[#6]~[#6]~[#6]", "[#35]~[#6]~[#6]~[#7]",
    "[#35]~[#6](~[#6])(~[#7])", "[#35]~[#6]~[#6]~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#6]",
    "[#35]~[#6](~[#6])~[#6]~[#7]", "[#35]~[#6]~[#6]~[#7]~[#6]", "[#35]~[#6]~[#6](~[#6])~[#7]",
};

// These are three-membered rings written with SMARTS ring closure: "1" on the first atom opens the
// ring and "~1" bonds the last atom back to it. The list is built right after the 3-membered
// features.
constexpr const char* kCommonRing3[] = {
    "[#6]1~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~1",
};

// These are the four-membered counterparts, again one all-carbon ring followed by one with
// nitrogen and one with oxygen.
constexpr const char* kCommonRing4[] = {
    "[#6]1~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~1",
};

// These are five-membered rings with heteroatoms at fixed positions. For example,
// "[#7]1~[#6]~[#7]~[#6]~[#6]~1" puts the two nitrogens one carbon apart.
constexpr const char* kCommonRing5[] = {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#8]~[#6]~[#6]~1",
    "[#16]1~[#6]~[#8]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#6]~[#6]~1",
};

// These are six-membered rings. In "[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1" the two nitrogens sit
// opposite each other, three bonds apart either way round.
constexpr const char* kCommonRing6[] = {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#7]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~[#6]~1",
};

// Each entry is a centre with exactly three listed neighbours, written either as the second atom
// with a branch or as the first atom with two branches. For example, "[#6](~[#7])(~[#7])~[#8]" is
// a carbon bonded to two nitrogens and an oxygen.
constexpr const char* kCommonTertiary[] = {
    "[#6]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6])~[#6]",
    "[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]", "[#16]~[#6](~[#6])~[#6]", "[#17]~[#6](~[#6])~[#6]",
    "[#6]~[#6](~[#7])~[#7]", "[#6](~[#7])(~[#7])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#6]~[#6](~[#6])~[#9]",
    "[#6](~[#7])(~[#7])~[#7]", "[#16](~[#7])(~[#8])~[#8]", "[#16](~[#6])(~[#7])~[#8]", "[#16]~[#6](~[#6])~[#7]",
    "[#6]~[#7](~[#6])~[#7]", "[#6](~[#7])(~[#8])~[#8]", "[#16]~[#6](~[#7])~[#7]", "[#16]~[#7](~[#6])~[#6]",
    "[#35]~[#6](~[#6])~[#6]", "[#6]~[#7](~[#8])~[#8]",
};

// These uncommon centres include a carbon carrying three fluorines and sulphur or phosphorus
// carrying three oxygens.
constexpr const char* kUncommonTertiary[] = {
    "[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]", "[#16](~[#8])(~[#8])~[#8]", "[#15](~[#8])(~[#8])~[#8]",
    "[#16](~[#6])(~[#6])~[#8]", "[#53]~[#6](~[#6])~[#6]", "[#15](~[#6])(~[#8])~[#8]", "[#6]~[#7](~[#6])~[#8]",
    "[#16]~[#6](~[#16])~[#7]",
};

// Each entry is a centre with four listed neighbours. For example, "[#6]~[#6](~[#9])(~[#9])~[#9]"
// is a trifluoromethyl carbon bonded to another carbon.
constexpr const char* kCommonQuaternary[] = {
    "[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#8]", "[#16](~[#6])(~[#7])(~[#8])~[#8]",
    "[#6]~[#6](~[#9])(~[#9])~[#9]",
};

// These are uncommon four-neighbour centres, including sulphur and phosphorus with three or four
// oxygens.
constexpr const char* kUncommonQuaternary[] = {
    "[#6]~[#6](~[#6])(~[#6])~[#7]", "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#8])~[#8]",
    "[#16](~[#6])(~[#8])(~[#8])~[#8]", "[#15](~[#8])(~[#8])(~[#8])~[#8]", "[#16]~[#6](~[#6])(~[#6])~[#6]",
    "[#6]~[#6](~[#6])(~[#6])~[#9]", "[#16](~[#6])(~[#6])(~[#8])~[#8]", "[#15](~[#6])(~[#8])(~[#8])~[#8]",
};

// These are three-atom paths. Branch notation gives the same shape, so "[#6](~[#8])~[#8]" is the
// path O~C~O.
constexpr const char* kCommonPath[] = {
    "[#6]~[#6]~[#6]", "[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]", "[#6]~[#8]~[#6]", "[#6](~[#8])~[#8]",
    "[#6](~[#7])~[#8]", "[#6](~[#7])~[#7]", "[#16]~[#6]~[#6]", "[#17]~[#6]~[#6]", "[#16](~[#6])~[#6]",
    "[#6]~[#6]~[#9]", "[#6]~[#7]~[#7]", "[#16](~[#8])~[#8]", "[#16](~[#6])~[#8]", "[#16]~[#6]~[#7]",
    "[#6]~[#7]~[#8]", "[#16](~[#7])~[#8]", "[#16](~[#6])~[#7]", "[#16]~[#7]~[#6]", "[#7](~[#8])~[#8]",
    "[#6](~[#9])~[#9]", "[#15](~[#8])~[#8]", "[#6]~[#8]~[#7]", "[#7]~[#7]~[#7]", "[#35]~[#6]~[#6]",
};

// These uncommon paths also reach elements outside the common set, such as platinum (#78), mercury
// (#80), calcium (#20), arsenic (#33), aluminium (#13), iron (#26) and silicon (#14).
constexpr const char* kUncommonPath[] = {
    "[#15](~[#6])~[#8]", "[#16]~[#6]~[#8]", "[#15]~[#8]~[#6]", "[#16]~[#6]~[#16]", "[#15]~[#6]~[#6]",
    "[#17]~[#6]~[#7]", "[#16]~[#8]~[#6]", "[#16](~[#7])~[#7]", "[#53]~[#6]~[#6]", "[#16]~[#16]~[#6]",
    "[#6](~[#8])~[#9]", "[#15]~[#6]~[#7]", "[#15]~[#6]~[#15]", "[#15]~[#6]~[#8]", "[#15](~[#6])~[#6]",
    "[#6]~[#8]~[#78]", "[#78](~[#8])~[#8]", "[#15]~[#7]~[#6]", "[#14](~[#6])~[#6]", "[#15](~[#7])~[#8]",
    "[#16]~[#6]~[#9]", "[#14]~[#6]~[#6]", "[#7]~[#7]~[#8]", "[#16]~[#6]~[#17]", "[#16]~[#7]~[#7]",
    "[#17]~[#6]~[#17]", "[#15](~[#7])~[#7]", "[#15](~[#16])~[#8]", "[#6]~[#6]~[#80]", "[#20]~[#8]~[#6]",
    "[#20](~[#8])~[#8]", "[#33]~[#6]~[#6]", "[#13](~[#8])~[#8]", "[#6]~[#80]~[#8]", "[#15]~[#8]~[#15]",
    "[#26](~[#8])~[#8]",
};

// "*" matches any atom, and the second ring opens with "2" on an atom of the first. In
// "*1~*~*~*2~*~1~*~*~*~2", ring 1 is atoms 1 to 5 and ring 2 is atoms 4 to 8, so two five-membered
// rings share the bond 4–5. The other two give five with seven and six with seven.
constexpr const char* kFusedRings[] = {
    "*1~*~*~*2~*~1~*~*~*~2", "*1~*~*~*2~*~1~*~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~*~2",
};

// The same notation gives five fused with six, where "*1~*~*~*2~*~1~*~*~*~*~2" has its second ring
// on atoms 4 to 9, and six fused with six.
constexpr const char* kFusedRingsCounted[] = {
    "*1~*~*~*2~*~1~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~2",
};

// Two separate rings are joined by a chain. The first ring closes with "~1", and each "~*" before
// the "2" adds one linker atom. "*1~*~*~*~*~1~*2~*~*~*~*~2" is two five-rings joined by a direct
// bond. Entries run five with five using 0 to 3 linkers, then five with six and six with six using
// 0 to 4.
constexpr const char* kRingFrameworks[] = {
    "*1~*~*~*~*~1~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
};

constexpr const char* kFeatureTexts[] = {
    "bridge head atom", "3-membered ring", "3-membered ring min 1 hetero", "3-membered C~C~C", "3-membered O~C~C",
    "3-membered N~C~C", "3-membered uncommon", "4-membered ring", "4-membered ring min 1 hetero",
    "4-membered C~C~C~C", "4-membered O~C~C~C", "4-membered N~C~C~C", "4-membered uncommon", "5-membered ring (1X)",
    "5-membered ring (2X)", "5-membered ring min 1 hetero (1X)", "5-membered ring min 1 hetero (2X)",
    "5-membered ring min 2 hetero", "5-membered ring min 3 hetero", "5-membered ring min 4 carbons",
    "5-membered ring min 1 N", "5-membered ring min 2 N", "5-membered ring min 1 O", "5-membered ring min 1 S",
    "5-membered aromatic ring", "5-membered aromatic ring exactly 1 N", "5-membered aromatic ring min 1 N",
    "5-membered aromatic ring min 1 O", "5-membered aromatic ring min 1 S", "5-membered saturated ring",
    "5-membered saturated ring min 1 N", "5-membered saturated ring min 1 O", "5-membered carbon ring",
    "5-membered C-C-C-C-C", "5-membered N-C-C-C-C", "5-membered N-C=C-C=C", "5-membered C~C~C~C~C",
    "5-membered N~C~C~C~C", "5-membered N~N~C~C~C", "5-membered N~C~N~C~C", "5-membered O~C~C~C~C",
    "5-membered O~C~O~C~C", "5-membered S~C~C~C~C", "5-membered S~C~N~C~C", "5-membered uncommon",
    "6-membered ring (1X)", "6-membered ring (2X)", "6-membered ring (3X)", "6-membered ring min 1 hetero (1X)",
    "6-membered ring min 1 hetero (2X)", "6-membered ring min 2 hetero (1X)", "6-membered ring min 3 hetero (1X)",
    "6-membered ring min 5 carbons", "6-membered ring min 1 N", "6-membered ring min 2 N", "6-membered ring min 1 O",
    "6-membered ring min 1 S", "6-membered aromatic ring (1X)", "6-membered aromatic ring (2X)",
    "6-membered aromatic ring min 1 N", "6-membered aromatic ring min 1 O", "6-membered aromatic ring min 1 S",
    "6-membered saturated ring", "6-membered saturated ring min 1 N", "6-membered saturated ring min 1 O",
    "6-membered carbon ring (1X)", "6-membered carbon ring (2X)", "6-membered C-C-C-C-C-C", "6-membered C=C-C-C-C-C",
    "6-membered C=C-C=C-C-C", "6-membered C=C-C=C-C=C", "6-membered N-C-C-C-C-C", "6-membered C~C~C~C~C~C",
    "6-membered N~C~C~C~C~C", "6-membered N~N~C~C~C~C", "6-membered N~C~N~C~C~C", "6-membered N~C~C~N~C~C",
    "6-membered O~C~C~C~C~C", "6-membered uncommon", "7-membered ring", "7-membered ring min 1 hetero",
    "7-membered ring min 2 hetero", "7-membered aromatic ring", "7-membered saturated ring", "8-membered ring",
    "8-membered ring min 1 hetero", "8-membered ring min 2 hetero", "9-membered ring",
    "9-membered ring min 1 hetero", "9-membered ring min 2 hetero", "10-12-membered ring", "13-15-membered ring",
    "16-19-membered ring", "20-24-membered ring", "25-30-membered ring", "5-membered orto (1X)",
    "5-membered orto (2X)", "5-membered orto (3X)", "5-membered orto (hetero)", "5-membered orto C-C",
    "5-membered orto C-N", "5-membered orto C-O", "5-membered orto C-S", "5-membered meta (1X)",
    "5-membered meta (2X)", "5-membered meta (3X)", "5-membered meta (hetero)", "5-membered meta C-C",
    "5-membered meta C-N", "5-membered meta C-O", "5-membered meta C-S", "6-membered orto (1X)",
    "6-membered orto (2X)", "6-membered orto (3X)", "6-membered orto (4X)", "6-membered orto (hetero)",
    "6-membered orto C-C", "6-membered orto C-N", "6-membered orto C-O", "6-membered orto C-S",
    "6-membered orto N-N", "6-membered orto O-N", "6-membered orto N-O", "6-membered N orto C",
    "6-membered N orto N", "6-membered N orto O", "6-membered meta (1X)", "6-membered meta (2X)",
    "6-membered meta (3X)", "6-membered meta (4X)", "6-membered meta (hetero)", "6-membered meta C-C",
    "6-membered meta C-N", "6-membered meta C-O", "6-membered meta C-S", "6-membered meta N-N",
    "6-membered meta O-N", "6-membered meta N-O", "6-membered N meta C", "6-membered N meta N",
    "6-membered N meta O", "6-membered para (1X)", "6-membered para (2X)", "6-membered para (3X)",
    "6-membered para (4X)", "6-membered para (hetero)", "6-membered para C-C", "6-membered para C-N",
    "6-membered para C-O", "6-membered para C-S", "6-membered para N-N", "6-membered para O-N",
    "6-membered para N-O", "6-membered N para C", "6-membered N para N", "6-membered N para O", "7-membered orto",
    "7-membered meta", "7-membered para", "C- exo (1X)", "C- exo (2X)", "C- exo (3X)", "C= exo", "C- exo 5-membered",
    "C= exo 5-membered", "C- exo 6-membered", "C= exo 6-membered", "N- exo (1X)", "N- exo (2X)", "N- exo (3X)",
    "N= exo", "N- exo 5-membered", "N= exo 5-membered", "N- exo 6-membered", "N= exo 6-membered", "O- exo (1X)",
    "O- exo (2X)", "O= exo (1X)", "O- exo 5-membered", "O= exo 5-membered", "O- exo 6-membered", "O= exo 6-membered",
    "S- exo", "S= exo", "triple bond", "(+) charge", "(-) charge", "[CH>=1] (1X)", "[CH>=1] (2X)", "[CH>=1] (3X)",
    "[CH>=1] (4X)", "[CH>=2] (1X)", "[CH>=2] (2X)", "[CH>=2] (3X)", "[CH>=3] (1X)", "[CH>=3] (2X)", "[CH>=3] (3X)",
    "=[CH2]", "#[CH]", "nitrogen (1X)", "nitrogen (2X)", "nitrogen (3X)", "nitrogen (4X)", "nitrogen aromatic (1X)",
    "nitrogen aromatic (2X)", "nitrogen aromatic (3X)", "nitrogen aromatic (4X)", "nitrogen aliphatic (1X)",
    "nitrogen aliphatic (2X)", "nitrogen aliphatic (3X)", "nitrogen in ring (1X)", "nitrogen in ring (2X)",
    "nitrogen in ring (3X)", "nitrogen in ring (4X)", "nitrogen min val 2 (1X)", "nitrogen min val 2 (2X)",
    "nitrogen min val 2 (3X)", "nitrogen min val 3 (1X)", "nitrogen min val 3 (2X)", "nitrogen min val 3 (3X)",
    "nitrogen min val 4 (1X)", "N= (1X)", "N= (2X)", "N# (1X)", "[NX1]", "[NX2]", "[NX3]", "[NX4]", "[NH0]", "[NH1]",
    "[NH2]", "[NH>=1] (1X)", "[NH>=1] (2X)", "[NH>=2] (1X)", "[NH>=2] (2X)", "N ring neighs (radius 1) (1X)",
    "N ring neighs (radius 1) (2X)", "N ring neighs (radius 2) (1X)", "N ring neighs (radius 2) (2X)",
    "N ring neighs (radius 3) (1X)", "N ring neighs (radius 3) (2X)", "oxygen (1X)", "oxygen (2X)", "oxygen (3X)",
    "oxygen (4X)", "oxygen aromatic", "oxygen aliphatic (1X)", "oxygen aliphatic (2X)", "oxygen in ring (1X)",
    "oxygen in ring (2X)", "oxygen min val 2 (1X)", "oxygen min val 2 (2X)", "oxygen min val 2 (3X)",
    "oxygen min val 2 (4X)", "oxygen min val 3 (1X)", "oxygen min val 3 (2X)", "O= (1X)", "O= (2X)", "O= (3X)",
    "[OX1]", "[OX2]", "[OX3]", "[OH0]", "[OH1]", "[OH>=1] (1X)", "[OH>=1] (2X)", "O ring neighs (radius 1) (1X)",
    "O ring neighs (radius 1) (2X)", "sulphate (1X)", "sulphate (2X)", "sulphate (3X)", "sulphate aromatic",
    "sulphate aliphatic (1X)", "sulphate aliphatic (2X)", "sulphate min val 2 (1X)", "sulphate min val 2 (2X)",
    "sulphate min val 3 (1X)", "sulphate min val 4 (1X)", "sulphate min val 6 (1X)", "S= (1X)", "S= (2X)", "[SX1]",
    "[SX2]", "[SX4]", "[SH1]", "S ring neighs (radius 1)", "S ring neighs (radius 2)", "S ring neighs (radius 3)",
    "phosphate (1X)", "phosphate (2X)", "phosphate aromatic (1X)", "phosphate aliphatic (1X)",
    "phosphate min val 2 (1X)", "phosphate min val 2 (2X)", "phosphate min val 3 (1X)", "phosphate min val 3 (2X)",
    "phosphate min val 4 (1X)", "phosphate min val 4 (2X)", "[PX4]", "min 2 hetero neighs (radius 1) (1X)",
    "min 2 hetero neighs (radius 1) (2X)", "min 2 hetero neighs (radius 1) (3X)",
    "min 2 hetero neighs (radius 1) (4X)", "min 3 hetero neighs (radius 1) (1X)",
    "min 3 hetero neighs (radius 1) (2X)", "min 3 hetero neighs (radius 1) (3X)",
    "min 3 hetero neighs (radius 1) (4X)", "min 4 hetero neighs (radius 1) (1X)",
    "min 4 hetero neighs (radius 1) (2X)", "min 2 hetero neighs (radius 2) (1X)",
    "min 2 hetero neighs (radius 2) (2X)", "min 2 hetero neighs (radius 2) (3X)",
    "min 2 hetero neighs (radius 2) (4X)", "min 3 hetero neighs (radius 2) (1X)",
    "min 3 hetero neighs (radius 2) (2X)", "min 3 hetero neighs (radius 2) (3X)",
    "min 3 hetero neighs (radius 2) (4X)", "min 4 hetero neighs (radius 2) (1X)",
    "min 4 hetero neighs (radius 2) (2X)", "min 4 hetero neighs (radius 2) (3X)",
    "min 4 hetero neighs (radius 2) (4X)", "C(=C)(-C)-C", "C(~C)(~C)(C)~C (in ring)", "N-C-C", "N-C=C", "N-C-N",
    "N-C=N", "C-N-N", "C-N=N", "C(-C)(-C)-N", "C(=C)(-C)-N", "C(~C)(~C)=N", "N(-C)(-C)-C", "C(~C)(~C)~N (in ring)",
    "C(~C)(~N)~N (in ring)", "N(~C)(~C)~C (in ring)", "O-C-C", "O-C=C", "O-C-O", "O-C=O", "O=C-C=C", "O-C-C-O",
    "O=C-C=O", "O=C~C~C~C=O", "C(-C)(-C)-O", "C(-C)(-C)=O", "C(=C)(-C)-O", "C(-C)(=O)-O", "C(~C)(~C)~O (in ring)",
    "S~C~S", "C(-C)(-C)-S", "N-C-O", "N-C=O", "N=C=O", "O=N-O", "O-N-C", "O=N-C", "C(-N)(=O)-O", "C(-C)(=O)-N",
    "N(-C)(=O)-O", "C(-N)(-N)=O", "tertiary uncommon", "tertiary rare", "quaternary uncommon", "quaternary rare",
    "path uncommon", "path rare",
};

// Copies each C string of a fixed array into a std::string, keeping array order, which is the
// order the patterns built from it are registered in. N is deduced from the array itself, so every
// list is passed whole with no separate count to keep in step.
template <size_t N>
std::vector<std::string> MDLTableStrings(const char* const (&items)[N]) {
  return std::vector<std::string>(items, items + N);
}

// `text` with its first `placeholder` replaced by `primitive`.
std::string MDLFillTemplate(std::string text, const std::string& placeholder, const std::string& primitive) {
  // find returns only the first occurrence, so a template with two holes needs two different
  // placeholders, such as "[?1]" and "[?2]", each filled by its own call.
  const size_t at = text.find(placeholder);
  // A missing placeholder leaves the text unchanged and raises no error. For example, filling
  // "[?]" into "[?1](~*)" finds nothing, because "[?]" is not a substring of "[?1]".
  if (at != std::string::npos) text.replace(at, placeholder.size(), primitive);
  return text;
}

// The ring patterns: the element at one to four bonds from a ring-fusion
// atom, straight or after a branch, then nitrogen as a branch point.
std::vector<std::string> MDLRingPatternSmarts() {
  // Each template starts at a ring atom ([R] in SMARTS) that has two ring neighbours, then runs
  // through any atoms ([*]) to the hole. The first four are straight chains. The last four add a
  // branch on the atom before the hole. For example, the first template filled with "[#7]" becomes
  // "[R](~[R])(~[R])~[*]~[#7]", with the nitrogen two bonds from the first ring atom.
  static constexpr const char* kTemplatesA[] = {
      "[R](~[R])(~[R])~[*]~[?]",           "[R](~[R])(~[R])~[*]~[*]~[?]",
      "[R](~[R])(~[R])~[*]~[*]~[*]~[?]",   "[R](~[R])(~[R])~[*]~[*]~[*]~[*]~[?]",
      "[R](~[R])(~[R])~[*](~[*])~[?]",     "[R](~[R])(~[R])~[*]~[*](~[*])~[?]",
      "[R](~[R])(~[R])~[*]~[*]~[*](~[*])~[?]", "[R](~[R])(~[R])~[*]~[*]~[*]~[*](~[*])~[?]"};
  // Here the hole is the branch point itself, and it is filled only with nitrogen. The first
  // template becomes "[R](~[R])(~[R])~[#7](~[*])~[*]": a nitrogen bonded to the ring atom, with
  // two more neighbours of its own.
  static constexpr const char* kTemplatesB[] = {"[R](~[R])(~[R])~[?](~[*])~[*]", "[R](~[R])(~[R])~[*]~[?](~[*])~[*]",
                                                "[R](~[R])(~[R])~[*]~[*]~[?](~[*])~[*]"};
  // The output order is the registration order under the "ring pattern: " prefix, so the loop
  // nesting below cannot be swapped without moving bits.
  std::vector<std::string> out;
  // Elements form the outer loop and templates the inner one, so the result is grouped by element.
  // Entries 0 to 7 end in nitrogen, 8 to 15 in oxygen and 16 to 23 in sulphur, and the three
  // branch-point patterns follow as 24 to 26, for 27 in all.
  for (const char* element : {"[#7]", "[#8]", "[#16]"})
    for (const char* t : kTemplatesA) out.push_back(MDLFillTemplate(t, "[?]", element));
  for (const char* t : kTemplatesB) out.push_back(MDLFillTemplate(t, "[?]", "[#7]"));
  return out;
}

// A carbon or nitrogen branch point with nitrogen or oxygen one to three
// bonds further on.
std::vector<std::string> MDLTertiaryPatternSmarts() {
  // In each template the centre has two branches plus a third neighbour, so it is a three-way
  // branch point. Between it and the end atom sit one, two or three intermediate atoms, which puts
  // the end two, three or four bonds from the centre.
  static constexpr const char* kTemplates[] = {"[?1](~*)(~*)~*~[?2]", "[?1](~*)(~*)~*~*~[?2]",
                                               "[?1](~*)(~*)~*~*~*~[?2]"};
  std::vector<std::string> out;
  // The centre is the outermost loop, then the end atom, then the template. The inner fill
  // replaces "[?1]" first and the outer fill then replaces "[?2]". Entry 0 is
  // "[#6](~*)(~*)~*~[#7]", entry 3 is "[#6](~*)(~*)~*~[#8]" and entry 6 is "[#7](~*)(~*)~*~[#7]",
  // giving 2 × 2 × 3 = 12 patterns.
  for (const char* centre : {"[#6]", "[#7]"})
    for (const char* end : {"[#7]", "[#8]"})
      for (const char* t : kTemplates) out.push_back(MDLFillTemplate(MDLFillTemplate(t, "[?1]", centre), "[?2]", end));
  return out;
}

// This follows the same scheme with a four-way centre of any element. The end atom is nitrogen and
// then oxygen, each reached through one to three intermediate atoms. That gives six patterns, the
// first being "*(~*)(~*)(~*)~*~[#7]".
std::vector<std::string> MDLQuaternaryPatternSmarts() {
  static constexpr const char* kTemplates[] = {"*(~*)(~*)(~*)~*~[?]", "*(~*)(~*)(~*)~*~*~[?]",
                                               "*(~*)(~*)(~*)~*~*~*~[?]"};
  std::vector<std::string> out;
  // The end element is the outer loop, so all three nitrogen-ended patterns come before the
  // oxygen-ended ones in the registration order.
  for (const char* end : {"[#7]", "[#8]"})
    for (const char* t : kTemplates) out.push_back(MDLFillTemplate(t, "[?]", end));
  return out;
}

// The six setters of an element-set group after its gate: atoms of the set
// with heavy valence 2 or more, bonded pairs within the set, double bonds,
// and single and double exocyclic bonds.
void MDLAddGroupSetters(KxSubSearchScreenCreatorBase& creator, KxScreenSetterList& list, const std::string& name,
                        const KxBitVector& set) {
  // Each setter is handed whatever KxScreenCreatorAddCountBits returns for its description and
  // count thresholds. These calls therefore register descriptions in exactly this push order. For
  // the name "[N,O]" this first text is "[N,O] min val 2", with thresholds 1 and 2.
  list.push_back(std::make_unique<KxScreenMinHvyValenceElementSetSetter>(
      set, 2, KxScreenCreatorAddCountBits(creator, name + " min val 2", {1, 2})));
  // The same set is given as both ends of the bonded pair. The built text, for example "[N,O] ~
  // [N,O] ", keeps its trailing space. Because that exact text is what gets registered, trimming
  // it would register a different description.
  list.push_back(std::make_unique<KxScreenAdjacentElementSetter>(
      set, set, KxScreenCreatorAddCountBits(creator, name + " ~ " + name + " ", {1, 2})));
  // The text gets the suffix " double" and uses count thresholds 1 and 2, like the first two
  // setters of the group.
  list.push_back(std::make_unique<KxScreenBondOrderElementSetSetter>(
      set, 2, 1, KxScreenCreatorAddCountBits(creator, name + " double", {1, 2})));
  // The two exocyclic setters differ only in the 1 or 2 passed before the count bits. Each is
  // given the single threshold 1, so each registers just one count.
  list.push_back(
      std::make_unique<KxScreenExoElementSetSetter>(set, 1, KxScreenCreatorAddCountBits(creator, name + " - exo", {1})));
  list.push_back(
      std::make_unique<KxScreenExoElementSetSetter>(set, 2, KxScreenCreatorAddCountBits(creator, name + " = exo", {1})));
}

}  // namespace

// The description is passed to the bit table, and the bit it returns is stored in the features_
// slot for this feature index. index must lie inside features_, which the constructor sizes to
// kKxMDLScreenBitCount.
void KxMDLSubSearchScreenCreator::AddFeature(uint32_t index, const std::string& description) {
  features_[index] = GetBitTable().GetBit(description);
}

// The range is half-open, [first, end). Feature i takes entry i - 46 of the text table, so
// AddFeatures(47, 53) registers entries 1 to 6, "3-membered ring" through "3-membered uncommon".
// first must be at least 46, because the unsigned subtraction wraps for smaller i.
void KxMDLSubSearchScreenCreator::AddFeatures(uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end; ++i) AddFeature(i, kMDLFeatureTexts[i - 46]);
}

// The base is given the screen type id, the bit count, the bit-order table and a display name.
// features_ starts with one zero per screen bit. The body then registers everything, and the order
// of its statements is the screen's bit layout.
KxMDLSubSearchScreenCreator::KxMDLSubSearchScreenCreator()
    : KxSubSearchScreenCreatorBase(KxMDLScreenTypeId, kKxMDLScreenBitCount, 0, 0, KxMDLScreenBitOrder(),
                                   "MDL SubSearch Screen", "0.9.0"),
      features_(kKxMDLScreenBitCount, 0) {
  // This ties the text table's length to the feature count at compile time. The table holds
  // exactly the features from 46 up to the count, so every i - 46 read by AddFeatures stays inside
  // it. Adding a text without raising the count, or the reverse, stops the build.
  static_assert(std::size(kMDLFeatureTexts) == kKxMDLScreenFeatureCount - 46);
  // Fragment sizes, crowded neighbourhoods, ring-system size, fused atoms.
  const auto number = [](uint32_t n) { return std::to_string(n); };
  // Sizes follow 2i + 8. Features 0 to 4 are "carbon fragment 8", 10, 12, 14 and 16.
  for (uint32_t i = 0; i <= 4; ++i) AddFeature(i, "carbon fragment " + number(2 * i + 8));
  // Sizes follow 2i - 6. Feature 5 is "saturated carbon fragment 4" and feature 11 is "saturated
  // carbon fragment 16", in steps of 2.
  for (uint32_t i = 5; i <= 11; ++i) AddFeature(i, "saturated carbon fragment " + number(2 * i - 6));
  // Sizes follow 2i - 18. Features 12 to 16 are carbon ring fragments of 6, 8, 10, 12 and 14.
  for (uint32_t i = 12; i <= 16; ++i) AddFeature(i, "carbon ring fragment " + number(2 * i - 18));
  // Sizes follow 2i - 28. Features 17 to 23 are saturated fragments of 6 to 18 in steps of 2.
  for (uint32_t i = 17; i <= 23; ++i) AddFeature(i, "saturated fragment " + number(2 * i - 28));
  // The lambda builds the description from three numbers. For example, neighbours(7, 2, 3) gives
  // "7 min neighbors (radius 2) (3X)". The spelling and spacing must stay exactly as they are,
  // because the text is what is registered.
  const auto neighbours = [&](uint32_t a, uint32_t radius, uint32_t count) {
    return number(a) + " min neighbors (radius " + number(radius) + ") (" + number(count) + "X)";
  };
  // The count is i - 23, so feature 24 is "4 min neighbors (radius 1) (1X)" and feature 25 is the
  // (2X) one.
  for (uint32_t i = 24; i <= 25; ++i) AddFeature(i, neighbours(4, 1, i - 23));
  for (uint32_t i = 26; i <= 27; ++i) AddFeature(i, neighbours(6, 2, i - 21));
  // The count is i - 27, so features 28 to 33 give counts 1 to 6 for seven neighbours at radius 2.
  for (uint32_t i = 28; i <= 33; ++i) AddFeature(i, neighbours(7, 2, i - 27));
  // The count is i - 33, so features 34 to 37 give counts 1 to 4 for eight neighbours at radius 2.
  for (uint32_t i = 34; i <= 37; ++i) AddFeature(i, neighbours(8, 2, i - 33));
  // The count is i - 37, so features 38 and 39 give counts 1 and 2 for nine neighbours at radius
  // 2.
  for (uint32_t i = 38; i <= 39; ++i) AddFeature(i, neighbours(9, 2, i - 37));
  // Sizes follow 2i - 70. Features 40, 41 and 42 are "min 10 atoms ring system", 12 and 14.
  for (uint32_t i = 40; i <= 42; ++i) AddFeature(i, "min " + number(2 * i - 70) + " atoms ring system");
  // Counts follow 2i - 85. Features 43, 44 and 45 are "fused ring atoms (1X)", (3X) and (5X).
  for (uint32_t i = 43; i <= 45; ++i) AddFeature(i, "fused ring atoms (" + number(2 * i - 85) + "X)");
  // Only feature 46, "bridge head atom", comes before the fused-ring and ring-framework patterns.
  // Those patterns therefore take the bits that follow it, and the 3-membered features come after
  // them.
  AddFeatures(46, 47);

  // The three plain fused-ring pairs are registered one by one under the "fused ring " prefix, in
  // their table order.
  KxScreenCreatorAddPatterns(*this, fusedRingPatterns_, "fused ring ", MDLTableStrings(kFusedRings));
  // The two counted pairs go into the same fusedRingPatterns_ list after the plain ones. Each is
  // registered with count thresholds 1 and 2 rather than once, under the same prefix.
  for (const char* smarts : kFusedRingsCounted)
    KxScreenCreatorAddMultiPattern(*this, fusedRingPatterns_, smarts, "fused ring ", {1, 2});
  // The ring frameworks come directly after the fused rings, under their own prefix and list.
  KxScreenCreatorAddPatterns(*this, ringFrameworkPatterns_, "ring framework ", MDLTableStrings(kRingFrameworks));

  // Rings of 3 to 9 atoms, ring-size bands, ring substitution; the common
  // rings of each size follow its last feature.
  AddFeatures(47, 53);
  // KxScreenMakePatterns takes no creator, only the list and the SMARTS. It sits right after
  // features 47 to 52, which end with "3-membered uncommon".
  KxScreenMakePatterns(common3RingPatterns_, MDLTableStrings(kCommonRing3));
  // Features 53 to 58 are "4-membered ring" through "4-membered uncommon".
  AddFeatures(53, 59);
  KxScreenMakePatterns(common4RingPatterns_, MDLTableStrings(kCommonRing4));
  // Features 59 to 90 run from "5-membered ring (1X)" to "5-membered uncommon".
  AddFeatures(59, 91);
  KxScreenMakePatterns(common5RingPatterns_, MDLTableStrings(kCommonRing5));
  // Features 91 to 124 run from "6-membered ring (1X)" to "6-membered uncommon".
  AddFeatures(91, 125);
  KxScreenMakePatterns(common6RingPatterns_, MDLTableStrings(kCommonRing6));
  // Features 125 to 204 cover 7-, 8- and 9-membered rings, the size bands from 10 to 30, and the
  // orto, meta and para substitutions ending in "7-membered para".
  AddFeatures(125, 205);
  // The 27 generated ring patterns are registered under "ring pattern: " between feature 204 and
  // the exocyclic features.
  KxScreenCreatorAddPatterns(*this, ringPatterns_, "ring pattern: ", MDLRingPatternSmarts());

  // Exocyclic bonds, triple bond, charges, CH counts, N, O, S and P counts.
  AddFeatures(205, 345);

  // Element setters: halogens behind their gate, further elements, then
  // three element-set groups each behind its own gate.
  halideGate_ = std::make_unique<KxScreenHalideSetter>(KxScreenCreatorAddCountBits(*this, "halide", {1, 2, 3}));
  // Each call registers the text with its thresholds through the count-bit helper and appends one
  // single-element setter to the given list. The call order therefore fixes the order of the
  // registered texts.
  const auto addElement = [&](KxScreenSetterList& list, uint32_t element, const char* text,
                              const std::vector<uint32_t>& thresholds) {
    // The setter keeps the atomic number and the count bits returned for the text.
    list.push_back(
        std::make_unique<KxScreenElementSetter>(element, KxScreenCreatorAddCountBits(*this, text, thresholds)));
  };
  // This works the same way for a set of elements given as a bit vector instead of one atomic
  // number.
  const auto addElementSet = [&](KxScreenSetterList& list, const KxBitVector& set, const char* text,
                                 const std::vector<uint32_t>& thresholds) {
    // One setter counts atoms whose element is in the set, using the thresholds given.
    list.push_back(std::make_unique<KxScreenElementSetSetter>(set, KxScreenCreatorAddCountBits(*this, text, thresholds)));
  };
  // The halogens are added in the order chlorine, bromine, fluorine, iodine, after the halide
  // gate. "F " and "I " keep their trailing space as part of the registered text.
  addElement(halideSetters_, 17, "Cl", {1, 2});
  addElement(halideSetters_, 35, "Br", {1, 2});
  addElement(halideSetters_, 9, "F ", {1, 2});
  // Iodine gets only threshold 1, while the other three halogens get 1 and 2.
  addElement(halideSetters_, 53, "I ", {1});
  // Boron (5) and silicon (14) each get one count bit, in furtherElementSetters_.
  addElement(furtherElementSetters_, 5, "B ", {1});
  addElement(furtherElementSetters_, 14, "Si", {1});
  // The element-set texts are registered as written, brackets and "!" included. Each set comes
  // from its own helper, and the text is not derived from the set.
  addElementSet(furtherElementSetters_, KxScreenRareElements(), "![H,B,C,N,O,F,P,S,Cl,Br,I]", {1, 2});
  addElementSet(furtherElementSetters_, KxScreenElementsNotHCNOS(), "![H,C,N,O,S]", {1, 2});
  addElementSet(furtherElementSetters_, KxScreenElementsNotHCNO(), "![H,C,N,O]", {1, 2});
  // Sodium, magnesium, zinc and iron as a set, and then all other metals, get threshold 1 only.
  addElementSet(furtherElementSetters_, KxScreenElementsNaMgFeZn(), "[Na,Mg,Zn,Fe]", {1});
  addElementSet(furtherElementSetters_, KxScreenMetalElementsNotNaMgFeZn(), "metal and ![Na,Mg,Zn,Fe]", {1});
  // This one set is built once and given both to the gate and to the group setters, so the gate
  // and its group test the same elements.
  const KxBitVector no = KxScreenElementsNO();
  // The gate text "[N,O] " ends with a space, while the group texts start from "[N,O]". The gate
  // is registered before the five setters of its group.
  noGate_ = std::make_unique<KxScreenElementSetSetter>(no, KxScreenCreatorAddCountBits(*this, "[N,O] ", {1, 2}));
  MDLAddGroupSetters(*this, noSetters_, "[N,O]", no);
  const KxBitVector os = KxScreenElementsOS();
  // The oxygen–sulphur gate uses thresholds 1 to 3, one more than the nitrogen–oxygen gate.
  osGate_ = std::make_unique<KxScreenElementSetSetter>(os, KxScreenCreatorAddCountBits(*this, "[O,S] ", {1, 2, 3}));
  MDLAddGroupSetters(*this, osSetters_, "[O,S]", os);
  const KxBitVector nos = KxScreenElementsNOS();
  // The three-element gate uses thresholds 1 to 4, and its group follows as the last element
  // setters.
  nosGate_ =
      std::make_unique<KxScreenElementSetSetter>(nos, KxScreenCreatorAddCountBits(*this, "[N,O,S] ", {1, 2, 3, 4}));
  MDLAddGroupSetters(*this, nosSetters_, "[N,O,S]", nos);

  // Hetero neighbourhoods and two carbon features, then each element's
  // paths and neighbour lists followed by its pattern family.
  AddFeatures(345, 369);
  // Features 345 to 368 end with the two carbon features "C(=C)(-C)-C" and "C(~C)(~C)(C)~C (in
  // ring)". The carbon patterns follow those two features.
  KxScreenCreatorAddPatterns(*this, carbonPatterns_, "carbon pattern: ", MDLTableStrings(kCarbon));
  // Features 369 to 381 are the nitrogen paths, "N-C-C" through "N(~C)(~C)~C (in ring)".
  AddFeatures(369, 382);
  KxScreenCreatorAddPatterns(*this, nitrogenPatterns_, "nitrogen pattern: ", MDLTableStrings(kNitrogen));
  // Features 382 to 394 are the oxygen paths, "O-C-C" through "C(~C)(~C)~O (in ring)".
  AddFeatures(382, 395);
  KxScreenCreatorAddPatterns(*this, oxygenPatterns_, "oxygen pattern: ", MDLTableStrings(kOxygen));
  // Only "S~C~S" and "C(-C)(-C)-S" come before the sulphur patterns.
  AddFeatures(395, 397);
  KxScreenCreatorAddPatterns(*this, sulphurPatterns_, "sulphate pattern: ", MDLTableStrings(kSulphur));
  // Features 397 to 406 are the mixed nitrogen–oxygen paths, "N-C-O" through "C(-N)(-N)=O".
  AddFeatures(397, 407);
  // The six mixed and halide families follow one another with no feature between them, so their
  // bits are contiguous in this order.
  KxScreenCreatorAddPatterns(*this, nitrogenOxygenPatterns_, "nitrogen - oxygen pattern: ",
                             MDLTableStrings(kNitrogenOxygen));
  KxScreenCreatorAddPatterns(*this, nitrogenSulphurPatterns_, "nitrogen - sulphate pattern: ",
                             MDLTableStrings(kNitrogenSulphur));
  KxScreenCreatorAddPatterns(*this, oxygenSulphurPatterns_, "oxygen - sulphate pattern: ",
                             MDLTableStrings(kOxygenSulphur));
  KxScreenCreatorAddPatterns(*this, phosphorusOxygenPatterns_, "phosphate - oxygen pattern: ",
                             MDLTableStrings(kPhosphorusOxygen));
  KxScreenCreatorAddPatterns(*this, nitrogenOxygenSulphurPatterns_, "nitrogen - oxygen - sulphate pattern: ",
                             MDLTableStrings(kNitrogenOxygenSulphur));
  // The halide patterns are the last family with a prefix before the branch-point section.
  KxScreenCreatorAddPatterns(*this, halidePatterns_, "halide pattern: ", MDLTableStrings(kHalide));

  // Branch points and three-atom paths with the lists of their uncommon
  // and rare tests. The quaternary prefix is part of the stored format.
  KxScreenCreatorAddPatterns(*this, tertiaryPatterns_, "tertiary pattern: ", MDLTertiaryPatternSmarts());
  // "tertiary uncommon" and "tertiary rare" are registered after the generated tertiary patterns
  // and before the lists they test against.
  AddFeatures(407, 409);
  // The common and uncommon tertiary lists take no creator. They follow the two tertiary features.
  KxScreenMakePatterns(commonTertiaryPatterns_, MDLTableStrings(kCommonTertiary));
  KxScreenMakePatterns(uncommonTertiaryPatterns_, MDLTableStrings(kUncommonTertiary));
  // The quaternary patterns are registered under their prefix between the tertiary lists and the
  // quaternary features.
  KxScreenCreatorAddPatterns(*this, quaternaryPatterns_, "quertenary_patterns: ", MDLQuaternaryPatternSmarts());
  // "quaternary uncommon" and "quaternary rare" come next, followed by their common and uncommon
  // lists.
  AddFeatures(409, 411);
  KxScreenMakePatterns(commonQuaternaryPatterns_, MDLTableStrings(kCommonQuaternary));
  KxScreenMakePatterns(uncommonQuaternaryPatterns_, MDLTableStrings(kUncommonQuaternary));
  // The last two features, 411 "path uncommon" and 412 "path rare", close the feature table.
  AddFeatures(411, 413);
  // The common and uncommon path lists are built last. Nothing is registered after them.
  KxScreenMakePatterns(commonPathPatterns_, MDLTableStrings(kCommonPath));
  KxScreenMakePatterns(uncommonPathPatterns_, MDLTableStrings(kUncommonPath));
}

}  // namespace KxChem
