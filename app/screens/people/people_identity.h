#pragma once

#include "catalog_edits/person_identity_choice.h"

#include <QString>

#include <optional>

// The answer of the person identity dialog: catalog_edits/person_identity_choice.h.
