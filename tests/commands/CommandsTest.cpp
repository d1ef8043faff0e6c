#include "ProjectFixture.h"
