#pragma once

namespace books {

class BookWorkspaceScreen;

// Puts the workspace's panels and choices into its screen: the page list with its reorder,
// duplicate and remove, and the three ways of choosing the book's people.
void installBookWorkspaceParts(BookWorkspaceScreen &screen);

} // namespace books
