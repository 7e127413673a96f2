#include "door/platform/speaker.h"

#include "door/platform/backends.h"

void ToneOn(int frequencyHz) { Platform().Speaker->ToneOn(frequencyHz); }

void ToneOff() { Platform().Speaker->ToneOff(); }
