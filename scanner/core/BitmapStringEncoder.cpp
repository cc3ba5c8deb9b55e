/*
 * Decodes like an integer, then turns the value into a bitmap.
 */
#include "core/BitmapStringEncoder.h"

#include "core/Parameters.h"

void CBitmapStringEncoder::Convert(CParameters& p) const { p.SetBitmapFromInt(); }
