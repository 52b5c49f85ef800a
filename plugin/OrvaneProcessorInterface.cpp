#include "plugin/OrvaneProcessorInterface.h"

OrvaneProcessorInterface::~OrvaneProcessorInterface() = default;
