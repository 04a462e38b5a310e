/*
 * Turns free text about a United States coin into a row of a fixed reference table of series, or
 * into no row. The text is first reduced to lower-case letters, digits and single spaces; an
 * ordered chain of keyword tests then names a series, and that name is looked up in the table.
 * Only when no keyword test holds is the text compared with the table's names, first whole and
 * then with years, numbers and denomination words taken out. The table and the prepared name forms
 * are built once, on first use, and stay unchanged, so pointers handed out remain valid until the
 * program ends.
 */
#include "services/coins/coin_series_library.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The single source of the series rows. The order of the rows carries meaning: nameForms() stores
// its forms at the same indexes, and when several names share a simplified form find() returns the
// row that comes first. Moving a row can therefore change which series a vague text is given.
const std::vector<CoinSeriesReference> &table()
{
    // Built on the first call, which the language makes safe when several threads arrive together.
    // Values are given by position, so a new row must fill the same nine places in the same order.
    // The eighth is a picture path or an empty QString(); the ninth is the thumbnail path. Where
    // both are set, the thumbnail has the picture's name with "_thumb" before the extension. The
    // years are display text, not a plain range: they include "Various", "2010–Present" and
    // "1979–1981, 1999". A name changed here must also be changed in the keyword rules, which
    // repeat it as a literal.
    static const std::vector<CoinSeriesReference> rows = {
        {u"Liberty Head Half Cents"_s,
         u"Half Cent"_s,
         u"1793–1857"_s,
         u"Various"_s,
         u"Copper"_s,
         {u"P"_s},
         u"Keldmark Veyra groups the early United States half-cent types together as Liberty Head Half Cents."_s,
         QString(),
         u"assets/images/series/liberty_head_half_cent_thumb.png"_s},
        {u"Wreath Cents"_s,
         u"Cent"_s,
         u"1793"_s,
         u"Henry Voigt / Adam Eckfeldt"_s,
         u"Copper"_s,
         {u"P"_s},
         u"The wreath cent replaced the short-lived chain design within months of the first large cents of 1793."_s,
         QString(),
         u"assets/images/series/wreath_cent_thumb.png"_s},
        {u"Liberty Cap Cents"_s,
         u"Cent"_s,
         u"1793–1796"_s,
         u"Joseph Wright / John Smith Gardner"_s,
         u"Copper"_s,
         {u"P"_s},
         u"Liberty Cap cents show Liberty with a pole and cap, a symbol of freedom, on a broad copper planchet."_s,
         QString(),
         u"assets/images/series/liberty_cap_cent_thumb.png"_s},
        {u"Chain Cents"_s,
         u"Cent"_s,
         u"1793"_s,
         u"Henry Voigt"_s,
         u"Copper"_s,
         {u"P"_s},
         u"The chain cent was the first large cent struck for circulation at the Philadelphia Mint."_s,
         QString(),
         u"assets/images/series/chain_cent_thumb.png"_s},
        {u"Draped Bust Cents"_s,
         u"Cent"_s,
         u"1796–1807"_s,
         u"Robert Scot"_s,
         u"Copper"_s,
         {u"P"_s},
         u"Draped Bust cents present a refined portrait of Liberty with flowing hair and a draped neckline."_s,
         QString(),
         u"assets/images/series/draped_bust_cent_thumb.png"_s},
        {u"Classic Head Cents"_s,
         u"Cent"_s,
         u"1808–1814"_s,
         u"John Reich"_s,
         u"Copper"_s,
         {u"P"_s},
         u"John Reich's Classic Head design shows Liberty wearing a headband inscribed LIBERTY."_s,
         QString(),
         u"assets/images/series/classic_head_cent_thumb.png"_s},
        {u"Coronet Cents"_s,
         u"Cent"_s,
         u"1816–1857"_s,
         u"Robert Scot / Christian Gobrecht"_s,
         u"Copper"_s,
         {u"P"_s},
         u"Coronet cents, including the Matron and Braided Hair heads, were the last of the large cents."_s,
         QString(),
         u"assets/images/series/coronet_cent_thumb.png"_s},
        {u"Flying Eagle Cents"_s,
         u"Cent"_s,
         u"1856–1858"_s,
         u"James B. Longacre"_s,
         u"Copper-nickel"_s,
         {u"P"_s},
         u"The Flying Eagle cent introduced the small cent and borrowed its eagle from the Gobrecht dollar."_s,
         QString(),
         u"assets/images/series/flying_eagle_cent_thumb.png"_s},
        {u"Indian Head Cents"_s,
         u"Cent"_s,
         u"1859–1909"_s,
         u"James B. Longacre"_s,
         u"Copper-nickel initially; later bronze"_s,
         {u"P"_s, u"S"_s},
         u"Indian Head cents circulated for half a century and switched from copper-nickel to bronze in 1864."_s,
         u"assets/images/series/indian_head_cent.png"_s,
         u"assets/images/series/indian_head_cent_thumb.png"_s},
        {u"Lincoln Wheat Cents"_s,
         u"Cent"_s,
         u"1909–1958"_s,
         u"Victor David Brenner"_s,
         u"Primarily bronze; wartime composition varied"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Lincoln cent marked the centennial of Lincoln's birth, with two wheat ears on the reverse."_s,
         u"assets/images/series/lincoln_wheat_cent.png"_s,
         u"assets/images/series/lincoln_wheat_cent_thumb.png"_s},
        {u"Lincoln Shield Cents"_s,
         u"Cent"_s,
         u"2010–Present"_s,
         u"Victor David Brenner obverse; Lyndall Bass reverse"_s,
         u"Copper-plated zinc"_s,
         {u"P"_s, u"D"_s, u"S"_s, u"W"_s},
         u"The shield reverse symbolises Lincoln's preservation of the Union."_s,
         QString(),
         u"assets/images/series/lincoln_shield_cent_thumb.png"_s},
        {u"Two Cent Pieces"_s,
         u"Two Cent"_s,
         u"1864–1873"_s,
         u"James B. Longacre"_s,
         u"Bronze"_s,
         {u"P"_s},
         u"The two-cent piece was the first U.S. coin to carry the motto IN GOD WE TRUST."_s,
         QString(),
         u"assets/images/series/two_cent_thumb.png"_s},
        {u"Three Cent Silver"_s,
         u"Three Cent"_s,
         u"1851–1873"_s,
         u"James B. Longacre"_s,
         u"Silver alloy"_s,
         {u"P"_s, u"O"_s},
         u"The tiny three-cent silver piece was struck to ease buying postage stamps at the new three-cent rate."_s,
         QString(),
         u"assets/images/series/three_cent_silver_thumb.png"_s},
        {u"Three Cent Nickel"_s,
         u"Three Cent"_s,
         u"1865–1889"_s,
         u"James B. Longacre"_s,
         u"Copper-nickel"_s,
         {u"P"_s},
         u"The three-cent nickel replaced the silver piece when silver coins vanished from circulation after the Civil War."_s,
         QString(),
         u"assets/images/series/three_cent_nickel_thumb.png"_s},
        {u"Shield Nickels"_s,
         u"Nickel"_s,
         u"1866–1883"_s,
         u"James B. Longacre"_s,
         u"75% copper, 25% nickel"_s,
         {u"P"_s},
         u"The Shield nickel was the first five-cent coin struck in copper-nickel."_s,
         QString(),
         u"assets/images/series/shield_nickel_thumb.png"_s},
        {u"Liberty Head Nickels"_s,
         u"Nickel"_s,
         u"1883–1913"_s,
         u"Charles E. Barber"_s,
         u"75% copper, 25% nickel"_s,
         {u"P"_s},
         u"Often called the V nickel, its reverse shows the Roman numeral five."_s,
         QString(),
         u"assets/images/series/liberty_head_nickel_thumb.png"_s},
        {u"Buffalo Nickels"_s,
         u"Nickel"_s,
         u"1913–1938"_s,
         u"James Earle Fraser"_s,
         u"75% copper, 25% nickel"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"James Earle Fraser's design pairs a Native American portrait with an American bison."_s,
         u"assets/images/series/buffalo_nickel.png"_s,
         u"assets/images/series/buffalo_nickel_thumb.png"_s},
        {u"Jefferson Nickels"_s,
         u"Nickel"_s,
         u"1938–Present"_s,
         u"Felix Schlag obverse; various reverse artists"_s,
         u"Primarily 75% copper, 25% nickel"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Jefferson nickels show Thomas Jefferson and, for most years, his home at Monticello."_s,
         u"assets/images/series/jefferson_nickel.png"_s,
         u"assets/images/series/jefferson_nickel_thumb.png"_s},
        {u"Flowing Hair Half Dimes"_s,
         u"Half Dime"_s,
         u"1794–1795"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The Flowing Hair half dime was among the first silver coins of the United States Mint."_s,
         QString(),
         u"assets/images/series/flowing_hair_half_dime_thumb.png"_s},
        {u"Draped Bust Half Dimes"_s,
         u"Half Dime"_s,
         u"1796–1797"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"These half dimes pair the Draped Bust portrait with a small eagle reverse."_s,
         QString(),
         u"assets/images/series/draped_bust_half_dime_thumb.png"_s},
        {u"Draped Bust Half Dimes - Heraldic Eagle"_s,
         u"Half Dime"_s,
         u"1800–1805"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The later Draped Bust half dimes carry the heraldic eagle adapted from the Great Seal."_s,
         QString(),
         u"assets/images/series/draped_bust_heraldic_half_dime_thumb.png"_s},
        {u"Capped Bust Half Dimes"_s,
         u"Half Dime"_s,
         u"1829–1837"_s,
         u"William Kneass / John Reich"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Capped Bust half dimes returned the denomination to production after a long pause."_s,
         QString(),
         u"assets/images/series/capped_bust_half_dime_thumb.png"_s},
        {u"Liberty Seated Half Dimes"_s,
         u"Half Dime"_s,
         u"1837–1873"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s, u"S"_s},
         u"Liberty Seated half dimes were the last of the denomination before the nickel took its place."_s,
         QString(),
         u"assets/images/series/liberty_seated_half_dime_thumb.png"_s},
        {u"Draped Bust Dimes"_s,
         u"Dime"_s,
         u"1796–1807"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The first U.S. dimes used the Draped Bust portrait with small and then heraldic eagle reverses."_s,
         QString(),
         u"assets/images/series/draped_bust_dime_thumb.png"_s},
        {u"Capped Bust Dimes"_s,
         u"Dime"_s,
         u"1809–1837"_s,
         u"John Reich / William Kneass"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Capped Bust dimes show Liberty in a soft cap, struck at first on open collars."_s,
         QString(),
         u"assets/images/series/capped_bust_dime_thumb.png"_s},
        {u"Liberty Seated Dimes"_s,
         u"Dime"_s,
         u"1837–1891"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s, u"S"_s, u"CC"_s},
         u"Liberty Seated dimes span more than fifty years, with many varieties of stars, arrows and legends."_s,
         QString(),
         u"assets/images/series/liberty_seated_dime_thumb.png"_s},
        {u"Barber Dimes"_s,
         u"Dime"_s,
         u"1892–1916"_s,
         u"Charles E. Barber"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"O"_s, u"S"_s},
         u"Charles Barber's dime shares its Liberty head with the quarter and half dollar of the same years."_s,
         QString(),
         u"assets/images/series/barber_dime_thumb.png"_s},
        {u"Mercury Dimes"_s,
         u"Dime"_s,
         u"1916–1945"_s,
         u"Adolph A. Weinman"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Commonly called the Mercury dime, the obverse actually depicts Liberty wearing a winged cap."_s,
         u"assets/images/series/mercury_dime.png"_s,
         u"assets/images/series/mercury_dime_thumb.png"_s},
        {u"Roosevelt Dimes"_s,
         u"Dime"_s,
         u"1946–Present"_s,
         u"John R. Sinnock"_s,
         u"Silver through 1964; copper-nickel clad thereafter"_s,
         {u"P"_s, u"D"_s, u"S"_s, u"W"_s},
         u"The Roosevelt dime honours Franklin D. Roosevelt and his support for the March of Dimes."_s,
         u"assets/images/series/roosevelt_dime.png"_s,
         u"assets/images/series/roosevelt_dime_thumb.png"_s},
        {u"Liberty Seated Twenty Cent Pieces"_s,
         u"Twenty Cent"_s,
         u"1875–1878"_s,
         u"William Barber"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"S"_s, u"CC"_s},
         u"The twenty-cent piece was easily confused with the quarter and was struck for only four years."_s,
         QString(),
         u"assets/images/series/liberty_seated_twenty_cent_thumb.png"_s},
        {u"Draped Bust Quarters"_s,
         u"Quarter"_s,
         u"1796–1807"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The first quarters were struck in small numbers and are prized rarities today."_s,
         QString(),
         u"assets/images/series/draped_bust_quarter_thumb.png"_s},
        {u"Capped Bust Quarters"_s,
         u"Quarter"_s,
         u"1815–1838"_s,
         u"John Reich / William Kneass"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Capped Bust quarters were struck first in large and later in reduced size with a close collar."_s,
         QString(),
         u"assets/images/series/capped_bust_quarter_thumb.png"_s},
        {u"Liberty Seated Quarters"_s,
         u"Quarter"_s,
         u"1838–1891"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s, u"S"_s, u"CC"_s},
         u"Liberty Seated quarters carry Gobrecht's seated figure through a long run of design changes."_s,
         QString(),
         u"assets/images/series/liberty_seated_quarter_thumb.png"_s},
        {u"Barber Quarters"_s,
         u"Quarter"_s,
         u"1892–1916"_s,
         u"Charles E. Barber"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"O"_s, u"S"_s},
         u"Barber quarters show Liberty's head with a laurel wreath and a Phrygian cap."_s,
         QString(),
         u"assets/images/series/barber_quarter_thumb.png"_s},
        {u"Standing Liberty Quarters"_s,
         u"Quarter"_s,
         u"1916–1930"_s,
         u"Hermon A. MacNeil"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Hermon MacNeil's Liberty stands in a gateway, her date exposed to wear until the design was recessed."_s,
         u"assets/images/series/standing_liberty_quarter.png"_s,
         u"assets/images/series/standing_liberty_quarter_thumb.png"_s},
        {u"Washington Quarters"_s,
         u"Quarter"_s,
         u"1932–1998"_s,
         u"John Flanagan"_s,
         u"Silver through 1964; copper-nickel clad thereafter"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Washington quarter was first struck for the bicentennial of George Washington's birth."_s,
         u"assets/images/series/washington_quarter.png"_s,
         u"assets/images/series/washington_quarter_thumb.png"_s},
        {u"State & Territory Quarters"_s,
         u"Quarter"_s,
         u"1999–2009"_s,
         u"William Cousins obverse; various reverse artists"_s,
         u"Copper-nickel clad; silver collector issues"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Each state, the District of Columbia and the five territories received a reverse design of its own."_s,
         QString(),
         u"assets/images/series/state_quarter_thumb.png"_s},
        {u"America the Beautiful Quarters"_s,
         u"Quarter"_s,
         u"2010–2021"_s,
         u"William Cousins obverse; various reverse artists"_s,
         u"Copper-nickel clad; silver collector issues"_s,
         {u"P"_s, u"D"_s, u"S"_s, u"W"_s},
         u"America the Beautiful quarters honour a national park or other site in every state and territory."_s,
         QString(),
         u"assets/images/series/america_beautiful_quarter_thumb.png"_s},
        {u"American Women Quarters"_s,
         u"Quarter"_s,
         u"2022–2025"_s,
         u"Laura Gardin Fraser obverse; various reverse artists"_s,
         u"Copper-nickel clad; silver collector issues"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"American Women quarters celebrate women who shaped the history of the United States."_s,
         QString(),
         u"assets/images/series/american_women_quarter_thumb.png"_s},
        {u"Flowing Hair Half Dollars"_s,
         u"Half Dollar"_s,
         u"1794–1795"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Flowing Hair half dollars were the first half dollars of the United States."_s,
         QString(),
         u"assets/images/series/flowing_hair_half_dollar_thumb.png"_s},
        {u"Draped Bust Half Dollars"_s,
         u"Half Dollar"_s,
         u"1796–1807"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Draped Bust half dollars are scarce with the small eagle and more common with the heraldic eagle."_s,
         QString(),
         u"assets/images/series/draped_bust_half_dollar_thumb.png"_s},
        {u"Capped Bust Half Dollars"_s,
         u"Half Dollar"_s,
         u"1807–1836"_s,
         u"John Reich"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Capped Bust half dollars with lettered edges were a workhorse of early American commerce."_s,
         QString(),
         u"assets/images/series/capped_bust_half_dollar_thumb.png"_s},
        {u"Capped Bust Half Dollars - Reeded Edge"_s,
         u"Half Dollar"_s,
         u"1836–1839"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s},
         u"The reeded edge half dollars were struck on the new steam press at a reduced diameter."_s,
         QString(),
         u"assets/images/series/capped_bust_reeded_half_dollar_thumb.png"_s},
        {u"Liberty Seated Half Dollars"_s,
         u"Half Dollar"_s,
         u"1839–1891"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s, u"S"_s, u"CC"_s},
         u"Liberty Seated half dollars were struck at four mints, among them Carson City."_s,
         QString(),
         u"assets/images/series/liberty_seated_half_dollar_thumb.png"_s},
        {u"Barber Half Dollars"_s,
         u"Half Dollar"_s,
         u"1892–1915"_s,
         u"Charles E. Barber"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"O"_s, u"S"_s},
         u"Barber half dollars pair Liberty's head with a heraldic eagle."_s,
         u"assets/images/series/barber_half.png"_s,
         u"assets/images/series/barber_half_thumb.png"_s},
        {u"Walking Liberty Half Dollars"_s,
         u"Half Dollar"_s,
         u"1916–1947"_s,
         u"Adolph A. Weinman"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Weinman's Liberty strides toward the sunrise wrapped in the flag."_s,
         u"assets/images/series/walking_liberty_half.png"_s,
         u"assets/images/series/walking_liberty_half_thumb.png"_s},
        {u"Franklin Half Dollars"_s,
         u"Half Dollar"_s,
         u"1948–1963"_s,
         u"John R. Sinnock"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Franklin half dollar shows Benjamin Franklin and the Liberty Bell."_s,
         u"assets/images/series/franklin_half.png"_s,
         u"assets/images/series/franklin_half_thumb.png"_s},
        {u"Kennedy Half Dollars"_s,
         u"Half Dollar"_s,
         u"1964–Present"_s,
         u"Gilroy Roberts / Frank Gasparro"_s,
         u"Composition has varied since 1964"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Kennedy half dollar was issued within months of President Kennedy's death."_s,
         u"assets/images/series/kennedy_half.png"_s,
         u"assets/images/series/kennedy_half_thumb.png"_s},
        {u"Flowing Hair Dollars"_s,
         u"Dollar"_s,
         u"1794–1795"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The Flowing Hair dollar was the first silver dollar struck by the United States Mint."_s,
         QString(),
         u"assets/images/series/flowing_hair_dollar_thumb.png"_s},
        {u"Draped Bust Dollars - Small Eagle"_s,
         u"Dollar"_s,
         u"1795–1798"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"These dollars pair the Draped Bust portrait with a small eagle standing on a cloud."_s,
         QString(),
         u"assets/images/series/draped_bust_small_eagle_dollar_thumb.png"_s},
        {u"Draped Bust Dollars - Heraldic Eagle"_s,
         u"Dollar"_s,
         u"1798–1804"_s,
         u"Robert Scot"_s,
         u"Silver"_s,
         {u"P"_s},
         u"The heraldic eagle reverse on these dollars follows the Great Seal of the United States."_s,
         QString(),
         u"assets/images/series/draped_bust_heraldic_eagle_dollar_thumb.png"_s},
        {u"Gobrecht Dollars"_s,
         u"Dollar"_s,
         u"1836–1839"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s},
         u"Gobrecht dollars were pattern and limited issues that introduced the seated Liberty design."_s,
         QString(),
         u"assets/images/series/gobrecht_dollar_thumb.png"_s},
        {u"Liberty Seated Dollars"_s,
         u"Dollar"_s,
         u"1840–1873"_s,
         u"Christian Gobrecht"_s,
         u"Silver"_s,
         {u"P"_s, u"O"_s, u"S"_s, u"CC"_s},
         u"Liberty Seated dollars were widely exported and are scarce in high grades."_s,
         QString(),
         u"assets/images/series/liberty_seated_dollar_thumb.png"_s},
        {u"Trade Dollars"_s,
         u"Dollar"_s,
         u"1873–1885"_s,
         u"William Barber"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"S"_s, u"CC"_s},
         u"The trade dollar was struck for commerce in Asia and carries slightly more silver than a standard dollar."_s,
         QString(),
         u"assets/images/series/trade_dollar_thumb.png"_s},
        {u"Morgan Dollars"_s,
         u"Dollar"_s,
         u"1878–1921"_s,
         u"George T. Morgan"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"CC"_s, u"O"_s, u"S"_s, u"D"_s},
         u"George T. Morgan's silver dollar is one of the most collected coins in American history."_s,
         u"assets/images/series/morgan_dollar.png"_s,
         u"assets/images/series/morgan_dollar_thumb.png"_s},
        {u"Peace Dollars"_s,
         u"Dollar"_s,
         u"1921–1935"_s,
         u"Anthony de Francisci"_s,
         u"90% silver, 10% copper"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Peace dollar commemorated the end of the First World War."_s,
         u"assets/images/series/peace_dollar.png"_s,
         u"assets/images/series/peace_dollar_thumb.png"_s},
        {u"Eisenhower Dollars"_s,
         u"Dollar"_s,
         u"1971–1978"_s,
         u"Frank Gasparro"_s,
         u"Copper-nickel clad; silver-clad collector issues"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Eisenhower dollars honour the president and the Apollo 11 moon landing."_s,
         QString(),
         u"assets/images/series/eisenhower_dollar_thumb.png"_s},
        {u"Susan B. Anthony Dollars"_s,
         u"Dollar"_s,
         u"1979–1981, 1999"_s,
         u"Frank Gasparro"_s,
         u"Copper-nickel clad"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The Susan B. Anthony dollar was the first circulating U.S. coin to portray a real woman."_s,
         QString(),
         u"assets/images/series/susan_b_anthony_dollar_thumb.png"_s},
        {u"Sacagawea Dollars"_s,
         u"Dollar"_s,
         u"2000–Present"_s,
         u"Glenna Goodacre obverse; various reverse artists"_s,
         u"Manganese-brass clad"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"The golden Sacagawea dollar shows the Shoshone guide carrying her infant son."_s,
         QString(),
         u"assets/images/series/sacagawea_dollar_thumb.png"_s},
        {u"Presidential Dollars"_s,
         u"Dollar"_s,
         u"2007–2016, 2020"_s,
         u"Various"_s,
         u"Manganese-brass clad"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"Presidential dollars honour the nation's presidents in the order they served."_s,
         QString(),
         u"assets/images/series/presidential_dollar_thumb.png"_s},
        {u"American Innovation Dollars"_s,
         u"Dollar"_s,
         u"2018–2032"_s,
         u"Various"_s,
         u"Manganese-brass clad"_s,
         {u"P"_s, u"D"_s, u"S"_s},
         u"American Innovation dollars celebrate an innovation or innovator from each state and territory."_s,
         QString(),
         u"assets/images/series/innovation_dollar_thumb.png"_s},
        {u"Type Collection"_s,
         u"Type Collection"_s,
         u"Various"_s,
         u"Various"_s,
         u"Various"_s,
         {u"P"_s, u"D"_s, u"S"_s, u"O"_s, u"CC"_s, u"W"_s},
         u"A personal type collection built around representative examples of United States coin designs and denominations."_s,
         QString(),
         u"assets/images/series/type_collection_thumb.png"_s},
        {u"Proof Sets"_s,
         u"Set"_s,
         u"1936–Present"_s,
         u"Various"_s,
         u"Varies by year"_s,
         {u"P"_s, u"S"_s, u"W"_s},
         u"Annual proof sets contain specially struck collector versions of U.S. coinage; production has had historical interruptions."_s,
         QString(),
         u"assets/images/series/proof_set_thumb.png"_s},
        {u"Silver Proof Sets"_s,
         u"Set"_s,
         u"1992–Present"_s,
         u"Various"_s,
         u"Includes silver versions of selected denominations"_s,
         {u"S"_s},
         u"Silver proof sets pair proof-quality coinage with silver versions of selected denominations."_s,
         QString(),
         u"assets/images/series/silver_proof_set_thumb.png"_s},
        {u"Mint Sets (Uncirculated)"_s,
         u"Set"_s,
         u"1947–Present"_s,
         u"Various"_s,
         u"Varies by year"_s,
         {u"P"_s, u"D"_s, u"S"_s, u"W"_s},
         u"Uncirculated Mint Sets package examples of circulating coinage produced for collectors; production has had historical interruptions."_s,
         QString(),
         u"assets/images/series/mint_set_thumb.png"_s},
    };
    return rows;
}

// A plain, case-sensitive substring test, not a word test: "cent" is also found in "cents", and
// "half dime" contains "dime". The keywords must be written the way normalize() writes text, in
// lower case with single spaces and no punctuation, or they can never match.
bool has(const QString &text, const char *part)
{
    return text.contains(QLatin1String(part));
}

// True as soon as one part is found; an empty list gives false, so a rule without keywords would
// never hold.
bool hasAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (has(text, part))
            return true;
    }
    return false;
}

// One keyword test of a group: the series it names when the test holds.
struct SubRule {
    // An initializer_list does not own its words. The rules are written inside the call that uses
    // them and should not be kept beyond it.
    std::initializer_list<const char *> anyOf; // at least one of these
    // nullptr means that there is no second condition. With "capped bust" in anyOf and "reed"
    // here, "capped bust half dollar reeded edge" passes and "capped bust half dollar" does not.
    const char *alsoNeeds;                     // and this, when set
    // Must equal a name in table() character for character, since find() passes it to the exact
    // lookup of byName().
    const char *series;
};

// Returns the series of the first rule that holds, so a narrower rule has to stand before a
// broader one with the same keyword. The result points to a string literal rather than into the
// rules, so it outlives the temporary list. nullptr lets the caller go on with its later tests.
const char *firstSubRule(const QString &text, std::initializer_list<SubRule> rules)
{
    for (const SubRule &rule : rules) {
        // anyOf is an "or" and alsoNeeds an "and" on top of it. The null test comes first because
        // has() needs a real string.
        if (hasAny(text, rule.anyOf) && (!rule.alsoNeeds || has(text, rule.alsoNeeds)))
            return rule.series;
    }
    return nullptr;
}

// The keyword rules, in order; nullptr when none holds.
const char *keywordSeries(const QString &n)
{
    // A Classic Head text with the year 1809 is taken as a half cent even when the word "half" is
    // absent. The test has to come before the Classic Head cent rule below, which would otherwise
    // claim "classic head cent 1809".
    if (has(n, "classic head") && has(n, "1809"))
        return "Liberty Head Half Cents";
    // Stands ahead of the cent rules because "half cent" contains "cent": "draped bust half cent"
    // would otherwise be answered with "Draped Bust Cents". The design does not matter here, as
    // the table has one row for half cents.
    if (has(n, "half cent"))
        return "Liberty Head Half Cents";
    // This word and "chain" are enough by themselves, so "1793 wreath" is recognised without a
    // denomination.
    if (has(n, "wreath"))
        return "Wreath Cents";
    if (has(n, "chain"))
        return "Chain Cents";
    if (has(n, "liberty cap") && !has(n, "half"))
        return "Liberty Cap Cents";
    if (has(n, "draped bust") && has(n, "cent"))
        return "Draped Bust Cents";
    // Needs the denomination word too. Half cents have been answered by now, so "classic head cent
    // 1812" arrives here and becomes "Classic Head Cents".
    if (has(n, "classic head") && has(n, "cent"))
        return "Classic Head Cents";
    if (has(n, "coronet"))
        return "Coronet Cents";
    if (has(n, "flying eagle"))
        return "Flying Eagle Cents";
    if (has(n, "indian") && has(n, "cent"))
        return "Indian Head Cents";
    // No "lincoln" or "cent" is asked for, so a collector's wording such as "wheat penny 1944" is
    // recognised too.
    if (has(n, "wheat"))
        return "Lincoln Wheat Cents";
    // "shield" alone would be ambiguous, as the table has both Lincoln Shield Cents and Shield
    // Nickels. The second word settles it, and the nickel rule further down asks for its own.
    if (has(n, "lincoln") && has(n, "shield"))
        return "Lincoln Shield Cents";
    // Both spellings are listed because normalize() leaves number words as they are: "Two-Cent"
    // becomes "two cent" and "2-Cent" becomes "2 cent". A text with "20 cent" is not caught, since
    // the zero stands between the 2 and the space.
    if (hasAny(n, {"two cent", "2 cent"}))
        return "Two Cent Pieces";
    // The metal decides between the two series. A bare "three cent" fits neither rule, and because
    // simplify() drops both of its words, find() ends with no series instead of guessing one.
    const bool threeCent = hasAny(n, {"three cent", "3 cent"});
    if (threeCent && has(n, "silver"))
        return "Three Cent Silver";
    // Has to precede the five-cent rules, which accept the word "nickel": "liberty three cent
    // nickel" would otherwise be answered with "Liberty Head Nickels".
    if (threeCent && has(n, "nickel"))
        return "Three Cent Nickel";
    const bool fiveCent = hasAny(n, {"nickel", "5 cent"});
    if (has(n, "shield") && fiveCent)
        return "Shield Nickels";
    if (hasAny(n, {"liberty", "v nickel"}) && fiveCent)
        return "Liberty Head Nickels";
    // The animal's name is enough: "buffalo 1937 d" gives "Buffalo Nickels" without any word for
    // the denomination.
    if (has(n, "buffalo"))
        return "Buffalo Nickels";
    if (has(n, "jefferson"))
        return "Jefferson Nickels";
    // Half dimes are tried before dimes because "half dime" contains "dime": the dime group would
    // turn "capped bust half dime" into "Capped Bust Dimes".
    if (has(n, "half dime")) {
        if (const char *found = firstSubRule(n, {
                                                    {{"flowing hair"}, nullptr, "Flowing Hair Half Dimes"},
                                                    {{"small eagle"}, nullptr, "Draped Bust Half Dimes"},
                                                    {{"heraldic"}, nullptr, "Draped Bust Half Dimes - Heraldic Eagle"},
                                                    {{"capped bust"}, nullptr, "Capped Bust Half Dimes"},
                                                    {{"liberty seated"}, nullptr, "Liberty Seated Half Dimes"},
                                                }))
            return found;
    }
    // The group only opens on a word for the denomination; the design keyword inside it then picks
    // the series, which is how "barber" can stand for a dime, a quarter or a half dollar. A bare
    // "dime" matches no design, passes the later tests and ends in find() with an empty simplified
    // form, so it names no series. "winged liberty" is a second wording for the Mercury dime.
    if (hasAny(n, {"dime", "10 cent"})) {
        if (const char *found = firstSubRule(n, {
                                                    {{"draped bust"}, nullptr, "Draped Bust Dimes"},
                                                    {{"capped bust"}, nullptr, "Capped Bust Dimes"},
                                                    {{"liberty seated"}, nullptr, "Liberty Seated Dimes"},
                                                    {{"barber"}, nullptr, "Barber Dimes"},
                                                    {{"mercury", "winged liberty"}, nullptr, "Mercury Dimes"},
                                                    {{"roosevelt"}, nullptr, "Roosevelt Dimes"},
                                                }))
            return found;
    }
    // One series covers this denomination, so no design word is needed: "20 cent 1875" is enough.
    if (hasAny(n, {"20 cent", "twenty cent"}))
        return "Liberty Seated Twenty Cent Pieces";
    // The order inside this group matters. "washington" is tested last because the name can also
    // stand in texts about the later quarters: "washington state quarter 2007" holds both "state"
    // and "washington" and must give "State & Territory Quarters". The stem "territor" covers
    // "territory" and "territories" alike.
    if (hasAny(n, {"quarter", "25 cent"})) {
        if (const char *found = firstSubRule(
                n, {
                       {{"draped bust"}, nullptr, "Draped Bust Quarters"},
                       {{"capped bust"}, nullptr, "Capped Bust Quarters"},
                       {{"liberty seated"}, nullptr, "Liberty Seated Quarters"},
                       {{"barber"}, nullptr, "Barber Quarters"},
                       {{"standing liberty"}, nullptr, "Standing Liberty Quarters"},
                       {{"state", "territor"}, nullptr, "State & Territory Quarters"},
                       {{"national park", "beautiful"}, nullptr, "America the Beautiful Quarters"},
                       {{"women"}, nullptr, "American Women Quarters"},
                       {{"washington"}, nullptr, "Washington Quarters"},
                   }))
            return found;
    }
    // Tried before the dollars because "half dollar" contains "dollar": "flowing hair half dollar"
    // would otherwise become "Flowing Hair Dollars". Within the group the Capped Bust rule that
    // also needs "reed" stands before the plain one, which would take the reeded coins as well if
    // it came first. The stem "reed" matches "reeded" and "reeding".
    if (hasAny(n, {"half dollar", "50 cent"})) {
        if (const char *found = firstSubRule(n, {
                                                    {{"flowing hair"}, nullptr, "Flowing Hair Half Dollars"},
                                                    {{"draped bust"}, nullptr, "Draped Bust Half Dollars"},
                                                    {{"capped bust"}, "reed", "Capped Bust Half Dollars - Reeded Edge"},
                                                    {{"capped bust"}, nullptr, "Capped Bust Half Dollars"},
                                                    {{"liberty seated"}, nullptr, "Liberty Seated Half Dollars"},
                                                    {{"barber"}, nullptr, "Barber Half Dollars"},
                                                    {{"walking liberty"}, nullptr, "Walking Liberty Half Dollars"},
                                                    {{"franklin"}, nullptr, "Franklin Half Dollars"},
                                                    {{"kennedy"}, nullptr, "Kennedy Half Dollars"},
                                                }))
            return found;
    }
    // Reached by texts that the half dollar group did not answer. Two rules list alternatives for
    // one coin: "susan" or "anthony" is enough for the Anthony dollar, and "native american
    // dollar" is counted among the Sacagawea Dollars. The word "dollar" itself is required, so a
    // bare "morgan" does not match here; find() still reaches "Morgan Dollars" through the
    // simplified names.
    if (has(n, "dollar")) {
        if (const char *found = firstSubRule(n,
                                             {
                                                 {{"flowing hair"}, nullptr, "Flowing Hair Dollars"},
                                                 {{"draped bust"}, "small eagle", "Draped Bust Dollars - Small Eagle"},
                                                 {{"draped bust"}, "heraldic", "Draped Bust Dollars - Heraldic Eagle"},
                                                 {{"gobrecht"}, nullptr, "Gobrecht Dollars"},
                                                 {{"liberty seated"}, nullptr, "Liberty Seated Dollars"},
                                                 {{"trade"}, nullptr, "Trade Dollars"},
                                                 {{"morgan"}, nullptr, "Morgan Dollars"},
                                                 {{"peace"}, nullptr, "Peace Dollars"},
                                                 {{"eisenhower"}, nullptr, "Eisenhower Dollars"},
                                                 {{"susan", "anthony"}, nullptr, "Susan B. Anthony Dollars"},
                                                 {{"sacagawea", "native american"}, nullptr, "Sacagawea Dollars"},
                                                 {{"presidential"}, nullptr, "Presidential Dollars"},
                                                 {{"innovation"}, nullptr, "American Innovation Dollars"},
                                             }))
            return found;
    }
    // The collection and set tests follow the denominations, so a text that names a known coin
    // keeps its series: "state quarters proof set" has already been answered with "State &
    // Territory Quarters".
    if (hasAny(n, {"type collection", "type set"}))
        return "Type Collection";
    // Must come before the plain proof set test, because "silver proof set 1999" satisfies both.
    if (has(n, "silver proof"))
        return "Silver Proof Sets";
    if (has(n, "proof set"))
        return "Proof Sets";
    // "mint set" also finds the plural, so the table's own "Mint Sets (Uncirculated)", normalized
    // to "mint sets uncirculated", comes back to its row.
    if (hasAny(n, {"mint set", "uncirculated set"}))
        return "Mint Sets (Uncirculated)";
    // No keyword test held. This is the only result after which find() goes on to compare whole
    // names.
    return nullptr;
}

// The normal and simplified forms of every name, in table order, made once.
struct NameForms {
    // Index i in both lists belongs to row i of table(); find() relies on this when it turns a
    // matching form back into a row.
    std::vector<QString> normal;
    // Not unique, and empty for some rows: the Barber dimes, quarters and half dollars all become
    // "barber".
    std::vector<QString> simplified;
};

// Saves find() from normalizing the whole table on each call. Because the forms are made once,
// they are right only as long as the table does not change while the program runs.
const NameForms &nameForms()
{
    // The lambda fills both lists before the static is set, so a second thread that arrives
    // meanwhile waits and does not see half-filled lists.
    static const NameForms forms = [] {
        NameForms made;
        for (const CoinSeriesReference &row : table()) {
            // The names go through the same normalize() and simplify() as the searched text. A
            // change to either function thus reaches both sides of the comparison together.
            made.normal.push_back(CoinSeriesLibrary::normalize(row.name));
            made.simplified.push_back(CoinSeriesLibrary::simplify(made.normal.back()));
        }
        return made;
    }();
    return forms;
}

} // namespace

// A view of the static rows without a copy; it stays valid for the life of the program and keeps
// the table's order.
std::span<const CoinSeriesReference> CoinSeriesLibrary::all()
{
    return table();
}

// An exact comparison, in which case, punctuation and spaces all count: "morgan dollars" does not
// find "Morgan Dollars". Use find() for text typed by a user. The result points into the static
// table, so the caller must not delete it, and it is nullptr for an unknown name.
const CoinSeriesReference *CoinSeriesLibrary::byName(const QString &name)
{
    for (const CoinSeriesReference &row : table()) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

// Makes one pass and keeps only a-z and 0-9 from the lower-cased text. What lies between two kept
// characters becomes one space, whatever its length: "  V-Nickel (1912) " gives "v nickel 1912",
// and "State & Territory Quarters" gives "state territory quarters". Letters outside a-z, such as
// accented ones, separate words like punctuation does. Text without a letter or digit that is kept
// gives an empty string.
QString CoinSeriesLibrary::normalize(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    QString out;
    // Enough room for the whole result: each space that is added stands for at least one character
    // that was left out.
    out.reserve(lower.size());
    // Remembers that something was skipped since the last kept character. The space is not written
    // until another kept character follows, so a separator at the end leaves no trace.
    bool gap = false;
    for (const QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            // The test for an empty result keeps separators at the start from producing a leading
            // space.
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

namespace {

// A normal form holds only a-z, 0-9 and single spaces, so a whole-word match is a whole
// token: the simplified form keeps the tokens that are no year, number word, listed number
// or denomination word ("twenty five" goes as its two words, both of which are listed).
bool droppedToken(QStringView token)
{
    // A year is taken to be four characters that start with 17, 18, 19 or 20 and end in two
    // digits: "1909" and "2021" are dropped, "1600" and "2100" stay. The length is tested first
    // because at(2) and at(3) need a token that long.
    if (token.size() == 4 && token.at(2).isDigit() && token.at(3).isDigit()
        && (token.startsWith(u"17") || token.startsWith(u"18") || token.startsWith(u"19") || token.startsWith(u"20")))
        return true;
    // Tokens are compared whole, so singular and plural are both listed. Words like "set", "proof"
    // and "collection" are not in the list, which keeps the set series distinguishable in their
    // simplified form.
    static const char16_t *const words[] = {u"one",    u"two",     u"three", u"five",  u"ten",     u"twenty",
                                            u"fifty",  u"half",    u"1",     u"2",     u"3",       u"5",
                                            u"10",     u"20",      u"25",    u"50",    u"cent",    u"cents",
                                            u"nickel", u"nickels", u"dime",  u"dimes", u"quarter", u"quarters",
                                            u"dollar", u"dollars", u"piece", u"pieces"};
    for (const char16_t *word : words) {
        if (token == QStringView(word))
            return true;
    }
    return false;
}

} // namespace

// Expects the output of normalize(): upper-case "Cents" would not be recognised as a denomination,
// and only spaces separate tokens. "liberty seated half dimes" becomes "liberty seated", "morgan
// 1881" becomes "morgan", and "two cent pieces" becomes empty. What is left is mainly the design,
// which is why coins of different denominations can end up with the same form.
QString CoinSeriesLibrary::simplify(const QString &normalized)
{
    QString out;
    out.reserve(normalized.size());
    // The tokens are views into the caller's string, not copies; they are used only inside this
    // loop, while that string is still alive.
    for (const QStringView token : QStringView(normalized).split(u' ', Qt::SkipEmptyParts)) {
        if (droppedToken(token))
            continue;
        // Joins the kept tokens with single spaces, so dropping one in the middle leaves no double
        // space that would spoil the comparison.
        if (!out.isEmpty())
            out += u' ';
        out += token;
    }
    return out;
}

// Goes from the surest evidence to the weakest: keywords, then the whole normalized name, then the
// simplified name. "walking liberty half" shows the last step: without "dollar" no keyword group
// opens and no full name equals it, but dropping "half" leaves "walking liberty", the simplified
// form of "Walking Liberty Half Dollars". Returns nullptr when nothing fits, which includes empty
// text, so callers must test the result.
const CoinSeriesReference *CoinSeriesLibrary::find(const QString &text)
{
    const QString normal = normalize(text);
    // A keyword hit is final. Its name is looked up exactly, and if the table did not hold that
    // name the answer would be nullptr, without a try at the name comparisons below.
    if (const char *series = keywordSeries(normal))
        return byName(QString::fromLatin1(series));
    const NameForms &forms = nameForms();
    const std::vector<CoinSeriesReference> &rows = table();
    // Equal normal forms differ at most in case, punctuation and spacing, so this match is
    // preferred to the looser one that follows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (forms.normal[i] == normal)
            return &rows[i];
    }
    // Only now are years and denominations ignored, because this loses the information that tells
    // a dime from a quarter of the same design.
    const QString simple = simplify(normal);
    // Several names simplify to nothing ("Two Cent Pieces"); an empty form names no series.
    if (simple.isEmpty())
        return nullptr;
    // The first row with this form wins: "barber 1905" is reduced to "barber" and gives "Barber
    // Dimes", which stands before the Barber quarters and half dollars in the table.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (forms.simplified[i] == simple)
            return &rows[i];
    }
    return nullptr;
}
