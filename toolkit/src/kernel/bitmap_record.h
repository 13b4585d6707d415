// The bitmap record as the owner of one DIB block.
#pragma once

#include "kernel/dib_block.h"
#include "ltkit.h"

namespace ltkit {

// True when the record holds an image.
bool HoldsImage(const BitmapRecord* bitmap);

// Makes the record hold `block` (a packed DIB made by DibBlock), freeing what it held.
void AttachBlock(BitmapRecord* bitmap, DibBlock block);

// Frees the record's image and zeroes the record; nothing happens to an empty record.
void FreeRecord(BitmapRecord* bitmap);

// Takes the block out of the record, which is left zeroed; null when it held none.
HGLOBAL DetachBlock(BitmapRecord* bitmap);

// The status of a record size argument and of a record expected to hold an image.
int CheckRecordSize(std::uint32_t structSize);
int CheckHoldsImage(const BitmapRecord* bitmap);

}  // namespace ltkit
