#include "chem/smiles/stereo_canon.h"

#include <gtest/gtest.h>
