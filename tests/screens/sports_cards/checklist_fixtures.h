/*
 * Builds the JSON bodies that a fake checklist server answers with. Names are spliced in
 * unescaped, so they must hold no quotes or backslashes.
 */
#pragma once

#include <QByteArray>

// Listings and a checklist file as the contents API serves them.
namespace {

inline QByteArray dir(const char *name)
{
    return QByteArray(R"({"type":"dir","name":")") + name + R"("})";
}

inline QByteArray file(const QByteArray &base, const char *name, bool withDownload = true)
{
    QByteArray entry = QByteArray(R"({"type":"file","name":")") + name + R"(","path":"baseball/2021/)" + name + '"';
    if (withDownload)
        entry += QByteArray(R"(,"download_url":")") + base + "/raw/" + name + '"';
    return entry + '}';
}

// Two cards survive loading: a blank number or player drops a card. The second set has no name and
// loads as "Base Set".
const QByteArray kChecklist = R"({"sets":[{"name":"Base","cards":[
  {"number":"1","name":" Ada Ace ","attributes":["RC","",5],"note":"SP",
   "variations":[{"variation":"Gold"},{"variation":""}],"parallels":[{"name":"Refractor"}]},
  {"number":2,"name":"Bo Bat"},
  {"number":" ","name":"Nobody"},
  {"number":"3","name":""}]},
  {"cards":[{"number":"9","name":"Cy"}]}]})";

} // namespace
