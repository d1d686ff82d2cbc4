/*
 * Builds benchmark prose by parsing fixed UTF-8 sentences into one-byte symbols, drawing sentences
 * at random and rendering each symbol in the wanted charset. The random draws do not depend on the
 * charset, so texts of different encodings follow the same sequence of sentences and differ only
 * in how many fit the size. The size is reckoned before a sentence is rendered, which ties
 * RenderedSize and Render together: a change to one needs the same change in the other.
 */
#include "lithuanian_text.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "charset_table.h"

namespace quillmark::bench {
namespace {

// Everyday sentences: weather, work, towns, history. Written in UTF-8 here and
// rendered into each encoding below.
constexpr std::string_view kSentences[] = {
    "Rytoj žada šiltą ir saulėtą dieną, todėl važiuosime prie ežero.",
    "Vilniaus senamiestis yra įtrauktas į UNESCO pasaulio paveldo sąrašą.",
    "Mano senelis gyveno mažame kaime netoli Nemuno.",
    "Šiandien parduotuvėje nusipirkau duonos, pieno ir obuolių.",
    "Lietuvos Respublikos Seimas priėmė naują įstatymą dėl švietimo.",
    "Vakare žiūrėjome krepšinio rungtynes per televizorių.",
    "Kaunas – antras pagal dydį Lietuvos miestas.",
    "Ąžuolas yra stiprus ir ilgaamžis medis, augantis mūsų miškuose.",
    "Mokytoja paprašė vaikų perskaityti knygą iki kitos savaitės.",
    "Traukinys į Klaipėdą išvyksta lygiai aštuntą valandą ryto.",
    "Kiekvieną vasarą šeima keliauja prie jūros ir maudosi Baltijoje.",
    "Universiteto biblioteka dirba nuo pirmadienio iki penktadienio.",
    "Žiemą čia būna daug sniego, o keliai tampa slidūs.",
    "Ūkininkas anksti ryte išėjo į lauką pjauti šieno.",
    "Įmonė planuoja atidaryti naują gamyklą Panevėžyje.",
    "Gydytojas patarė daugiau vaikščioti ir mažiau sėdėti prie kompiuterio.",
    "Per šventes visi giminaičiai susirinko prie didelio stalo.",
    "Ši programa padeda konvertuoti senus tekstinius failus.",
    "Vaikai žaidė kieme, kol mama ruošė vakarienę.",
    "Trakų pilis stovi saloje, apsupta Galvės ežero vandenų.",
    "Rudenį miške galima rasti grybų ir spanguolių.",
    "Ministras pirmininkas susitiko su Europos Komisijos atstovais.",
    "Mūsų kaimynas remontuoja stogą jau trečią savaitę.",
    "Lietuvių kalba yra viena seniausių gyvų indoeuropiečių kalbų.",
    "Studentai rašė egzaminą beveik tris valandas.",
    "Čia anksčiau stovėjo sena mūrinė bažnyčia.",
    "Į koncertą atėjo daugiau žmonių, nei tikėjosi organizatoriai.",
    "Ežero pakrantėje augo beržai, pušys ir eglės.",
    "Savaitgalį planuojame aplankyti draugus Šiauliuose.",
    "Pranešime rašoma, kad darbai bus baigti iki gruodžio mėnesio.",
    "Jis labai gerai groja smuiku ir dainuoja chore.",
    "Reikia sutvarkyti dokumentus prieš pateikiant paraišką.",
    "Gatvėje buvo tylu, tik retkarčiais pravažiuodavo automobilis.",
    "Močiutė kepė skanius bulvinius blynus su grietine.",
    "Naujasis tiltas per upę bus atidarytas kitų metų pavasarį.",
    "Per radiją pranešė, kad naktį temperatūra nukris žemiau nulio.",
};

// Symbols: bytes below 0x80 are ASCII, kLetterBase + k is letter position k,
// kDash is an en dash.
constexpr unsigned char kLetterBase = 0x80;
// Lies far above the letter symbols, which with eighteen letters end at 0x91, so the two cannot
// collide.
constexpr unsigned char kDash = 0xFF;

// Turns UTF-8 into symbols, one per character. The input must be whole, valid UTF-8, because the
// bytes after a lead byte are read without a bounds check.
void AppendSymbols(std::string_view utf8, std::vector<unsigned char>& out) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b1 = static_cast<unsigned char>(utf8[i]);
    if (b1 < 0x80) {
      out.push_back(b1);
      continue;
    }
    const auto b2 = static_cast<unsigned char>(utf8[i + 1]);
    if (b1 == 0xE2 && b2 == 0x80 && static_cast<unsigned char>(utf8[i + 2]) == 0x93) {
      out.push_back(kDash);
      // Skips two bytes here and the third through the loop's own step.
      i += 2;
      continue;
    }
    const int k = LetterOfPair(b1, b2);
    // A pair that is none of the known letters is dropped without a symbol.
    if (k >= 0) out.push_back(static_cast<unsigned char>(kLetterBase + k));
    ++i;  // the sentences hold no other non-ASCII character
  }
}

// Bytes that Render will append for the symbol. In UTF-8 a dash takes 3 and a letter 2; in the
// other charsets every symbol takes 1.
std::size_t RenderedSize(unsigned char symbol, int charset) {
  if (symbol < 0x80 || !IsUtf8Charset(charset)) return 1;
  return symbol == kDash ? 3 : 2;
}

void Render(unsigned char symbol, int charset, std::vector<unsigned char>& out) {
  if (symbol < 0x80) {
    out.push_back(symbol);
  } else if (symbol == kDash) {
    if (IsUtf8Charset(charset)) {
      out.insert(out.end(), {0xE2, 0x80, 0x93});
    } else {
      // The single-byte charsets get a plain hyphen, which keeps the dash at the one byte
      // RenderedSize counts.
      out.push_back('-');
    }
  } else {
    const int k = symbol - kLetterBase;
    if (IsUtf8Charset(charset)) {
      // Tables 6 and 7 serve here as the first and second UTF-8 byte of letter k, whichever UTF-8
      // charset was asked for.
      out.push_back(LetterCode(6, k));
      out.push_back(LetterCode(7, k));
    } else {
      out.push_back(LetterCode(charset, k));
    }
  }
}

// A small fixed-seed generator: the text must be identical on every run.
class Random {
 public:
  // Returns a number from 0 to bound - 1; bound must not be 0. The multiplication wraps modulo
  // 2^64 by design of unsigned arithmetic, and the shift keeps the upper 31 bits, since the low
  // bits of such a generator repeat with short periods.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state_ >> 33) % bound);
  }

 private:
  std::uint64_t state_ = 0x51A7E5EEDULL;
};

// Sentences in random order, joined by spaces, with a line break after a
// few of them; stops before `size` symbols' worth of bytes would be exceeded.
template <typename Sink>
void Generate(std::size_t size, int charset, Sink&& sink) {
  // The sentences are parsed once, ahead of the loop, which then only copies symbols.
  std::vector<std::vector<unsigned char>> sentences;
  for (std::string_view s : kSentences) {
    sentences.emplace_back();
    AppendSymbols(s, sentences.back());
  }
  Random random;
  std::size_t used = 0;
  for (;;) {
    const std::vector<unsigned char>& sentence = sentences[random.Next(std::size(kSentences))];
    // Each round draws twice, sentence first and separator second. Swapping or skipping a draw
    // changes all the text that follows. A line break comes on average after one sentence in five.
    const unsigned char separator = random.Next(5) == 0 ? '\n' : ' ';
    // Starts at 1 for the separator, which takes one byte in every charset.
    std::size_t need = 1;
    for (unsigned char symbol : sentence) need += RenderedSize(symbol, charset);
    // The first sentence that does not fit ends the text, even if a shorter one would. With 50
    // bytes left and a need of 64, those 50 stay unused.
    if (used + need > size) return;
    for (unsigned char symbol : sentence) sink(symbol);
    sink(separator);
    used += need;
  }
}

}  // namespace

std::vector<unsigned char> MakeLithuanianText(int charset, std::size_t size) {
  std::vector<unsigned char> text;
  text.reserve(size);
  if (charset == kUtf8Bom) {
    // One byte at a time: GCC 12 warns falsely on inserting an initializer list here.
    for (const unsigned char b : {0xEF, 0xBB, 0xBF}) text.push_back(b);
    // The mark counts towards the size: of 1000 bytes, 997 remain for sentences. The test keeps
    // the unsigned subtraction from wrapping round to a huge size.
    size = size >= 3 ? size - 3 : 0;
  }
  Generate(size, charset, [&](unsigned char symbol) { Render(symbol, charset, text); });
  return text;
}

// Counts each sentence once, so the share describes the stock of sentences and not one particular
// random text.
double DiacriticShare() {
  std::size_t letters = 0;
  std::size_t diacritics = 0;
  for (std::string_view s : kSentences) {
    std::vector<unsigned char> symbols;
    AppendSymbols(s, symbols);
    for (unsigned char symbol : symbols) {
      // The dash also lies above kLetterBase and has to be excluded by name; digits, spaces and
      // punctuation fail both tests and count as nothing.
      if (symbol >= kLetterBase && symbol != kDash) {
        ++letters;
        ++diacritics;
      } else if (symbol < 0x80 && std::isalpha(symbol)) {
        ++letters;
      }
    }
  }
  return letters == 0 ? 0.0 : static_cast<double>(diacritics) / static_cast<double>(letters);
}

}  // namespace quillmark::bench
