/*
 * Supplies the base trainer's do-nothing Train and its out-of-line virtual destructor.
 */
#include "matchers/length_grouping/trainer_base.h"

int CTrainerBase::Train(int, char**, const char*, const char*) { return 0; }

CTrainerBase::~CTrainerBase() = default;
