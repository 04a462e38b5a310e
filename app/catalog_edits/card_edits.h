#pragma once

#include "core/sql/sql_executor.h"
#include "database/sports_card_store.h"
#include "models/sports_card.h"

#include <QString>

// The edits of the sports card pages: a card's owner values, a set installed or removed,
// and the stored text cleaned. Each is one transaction. Blocks: call these off the UI
// thread.
namespace catalog_edits {

// Stores the card's owner values (status, quantity, grade, value, image, notes...).
// ArgumentError without an id; StateError when the card is no longer in the catalog.
void saveSportsCard(SqlExecutor &db, const SportsCard &card);
// Installs or reinstalls a set; returns the number of cards.
int installCardSet(SqlExecutor &db, const SportsCardSetInstall &set);
// Removes the set with its cards and the owner's rows of them.
void removeCardSet(SqlExecutor &db, const QString &sourceKey);
// The copy "before_remove_sports_card_set", then removeCardSet; a failing copy removes
// nothing.
void removeCardSetAfterCopy(SqlExecutor &db, const QString &sourceKey);
// Rewrites the stored set and checklist texts through SportsCardStore::cleanText.
void cleanCardText(SqlExecutor &db);

} // namespace catalog_edits
