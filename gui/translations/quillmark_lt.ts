<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="lt_LT">
<context>
    <name>AboutText</name>
    <message>
        <source>Quillmark v. %1</source>
        <translation>Quillmark v. %1</translation>
    </message>
    <message>
        <source>“Quillmark”</source>
        <translation>„Quillmark“</translation>
    </message>
    <message>
        <source>Before UTF-8 character encoding adoption, Lithuanians had used different character encodings which were incompatible between each other.</source>
        <translation>Kol neįsigalėjo UTF-8 koduotė, lietuviški tekstai buvo rašomi įvairiomis tarpusavyje nesuderinamomis koduotėmis.</translation>
    </message>
    <message>
        <source>“Quillmark” converts between legacy character encodings and modern UTF-8.</source>
        <translation>„Quillmark“ verčia tekstus iš senųjų koduočių į šiuolaikinę UTF-8 ir atgal.</translation>
    </message>
    <message>
        <source>“Quillmark” converts between:</source>
        <translation>„Quillmark“ dirba su šiomis koduotėmis:</translation>
    </message>
    <message>
        <source>Online version of &quot;Quillmark&quot; (HTML5 + JavaScript) is available at the address:</source>
        <translation>Internetinė „Quillmark“ versija (HTML5 + JavaScript) pasiekiama adresu:</translation>
    </message>
    <message>
        <source>Last updated: 2021-07-04</source>
        <translation>Paskutinį kartą atnaujinta: 2021-07-04</translation>
    </message>
    <message>
        <source>INI file location:</source>
        <translation>Nustatymų (INI) failo vieta:</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Yes</source>
        <translation>Taip</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Ne</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Gerai</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Atsisakyti</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Nutraukti</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Kartoti</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Nepaisyti</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Užverti</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Žinynas</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Įspėjimas</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Klaida</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informacija</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Patvirtinimas</translation>
    </message>
</context>
<context>
    <name>RunNotice</name>
    <message>
        <source>Batch conversion stopped</source>
        <translation>Aplanko konvertavimas sustabdytas</translation>
    </message>
    <message>
        <source>Batch conversion completed</source>
        <translation>Aplanko konvertavimas baigtas</translation>
    </message>
    <message>
        <source>Number of converted files: %1</source>
        <translation>Konvertuota failų: %1</translation>
    </message>
</context>
<context>
    <name>TQuillmarkForm</name>
    <message>
        <source>Single file</source>
        <translation>Vienas failas</translation>
    </message>
    <message>
        <source>&amp;Input filename</source>
        <translation>Į&amp;vesties failas</translation>
    </message>
    <message>
        <source>O&amp;utput filename</source>
        <translation>Išvesties &amp;failas</translation>
    </message>
    <message>
        <source>Output file auto-&amp;naming</source>
        <translation>Išvesties failo vardo &amp;sudarymas</translation>
    </message>
    <message>
        <source>Open output file &amp;after conversion</source>
        <translation>Po konvertavimo a&amp;tverti išvesties failą</translation>
    </message>
    <message>
        <source>&amp;Open input file</source>
        <translation>&amp;Atverti įvesties failą</translation>
    </message>
    <message>
        <source>&amp;Convert</source>
        <translation>&amp;Konvertuoti</translation>
    </message>
    <message>
        <source>&amp;Select output file</source>
        <translation>&amp;Pasirinkti išvesties failą</translation>
    </message>
    <message>
        <source>Batch convert</source>
        <translation>Aplanko konvertavimas</translation>
    </message>
    <message>
        <source>&amp;Input directory</source>
        <translation>Į&amp;vesties aplankas</translation>
    </message>
    <message>
        <source>Include su&amp;bdirectories</source>
        <translation>Įtraukti &amp;poaplankius</translation>
    </message>
    <message>
        <source>O&amp;utput directory</source>
        <translation>Išvesties &amp;aplankas</translation>
    </message>
    <message>
        <source>File &amp;extensions for conversion (as for example: txt;c;h;  * means any extension)</source>
        <translation>&amp;Konvertuojamų failų plėtiniai (pavyzdžiui: txt;c;h;  * reiškia bet kokį plėtinį)</translation>
    </message>
    <message>
        <source>&amp;Select input directory</source>
        <translation>Pa&amp;sirinkti įvesties aplanką</translation>
    </message>
    <message>
        <source>Select &amp;output directory</source>
        <translation>Pasi&amp;rinkti išvesties aplanką</translation>
    </message>
    <message>
        <source>S&amp;tart conversion</source>
        <translation>Pradė&amp;ti konvertavimą</translation>
    </message>
    <message>
        <source>Sto&amp;p</source>
        <translation>S&amp;ustabdyti</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Apie</translation>
    </message>
    <message>
        <source>Input file c&amp;harset</source>
        <translation>Įvesties failo k&amp;oduotė</translation>
    </message>
    <message>
        <source>Output file cha&amp;rset</source>
        <translation>Išvesties failo ko&amp;duotė</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>Autodetect Lithuanian charset</source>
        <translation>Atpažinti lietuvišką koduotę automatiškai</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)</source>
        <translation>772 / Lietuvos standartas LST 1284:1993 (lietuviški ir rusiški rašmenys) ; 774 / Lietuvos standartas LST 1283:1993 (lietuviški ir angliški rašmenys) ; 775 (Microsoft)</translation>
    </message>
    <message>
        <source>770 / IBM Baltic / Lithuanian Standard RST 1095-89</source>
        <translation>770 / IBM Baltic / Lietuvos standartas RST 1095-89</translation>
    </message>
    <message>
        <source>771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 and 775)</source>
        <translation>771 / KBL / Baltic Amadeus (lietuviški ir rusiški rašmenys) ; 773 lietuviška (771 ir 775 mišinys)</translation>
    </message>
    <message>
        <source>Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13</source>
        <translation>Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13</translation>
    </message>
    <message>
        <source>UTF-8 BOM (byte order mark)</source>
        <translation>UTF-8 BOM (su baitų tvarkos žyme)</translation>
    </message>
    <message>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <source>filename + _out + original file extention</source>
        <translation>failo vardas + _out + pradinis plėtinys</translation>
    </message>
    <message>
        <source>filename + _out.txt</source>
        <translation>failo vardas + _out.txt</translation>
    </message>
    <message>
        <source>filename + .ffdata (ABBYY eFormFiller format)</source>
        <translation>failo vardas + .ffdata (ABBYY eFormFiller formatas)</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Tai ne paprastas failas</translation>
    </message>
    <message>
        <source>The file changed while it was read</source>
        <translation>Failas pasikeitė, kol buvo skaitomas</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Veiksmas neleidžiamas</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Tokio failo ar aplanko nėra</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Įvesties ir išvesties klaida</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Tokio įrenginio ar adreso nėra</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Išteklius laikinai nepasiekiamas</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Nepavyko skirti atminties</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Nėra leidimo</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Įrenginys ar išteklius užimtas</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Failas jau yra</translation>
    </message>
    <message>
        <source>Invalid cross-device link</source>
        <translation>Nuoroda tarp skirtingų įrenginių negalima</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Tai ne aplankas</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Tai aplankas</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Netinkamas argumentas</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>Sistemoje atverta per daug failų</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Atverta per daug failų</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Failas užimtas</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Failas per didelis</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Įrenginyje nebeliko vietos</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Failų sistema skirta tik skaityti</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Per ilgas failo vardas</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Per daug simbolinių nuorodų iš eilės</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Viršyta disko kvota</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>Failo rodyklė nebegalioja</translation>
    </message>
    <message>
        <source>A character set opened by &quot;[&quot; is not closed by &quot;]&quot;.</source>
        <translation>Simbolių aibė, pradėta „[“, neužbaigta „]“.</translation>
    </message>
    <message>
        <source>The character set &quot;[]&quot; is empty.</source>
        <translation>Simbolių aibė „[]“ tuščia.</translation>
    </message>
    <message>
        <source>A range in a character set is written backwards.</source>
        <translation>Simbolių aibės intervalas užrašytas atbulai.</translation>
    </message>
    <message>
        <source>Input and output charsets are the same. Conversion skipped.</source>
        <translation>Įvesties ir išvesties koduotės sutampa. Konvertavimas praleistas.</translation>
    </message>
    <message>
        <source>Conversion completed.
Number of replaced letters: %1</source>
        <translation>Konvertavimas baigtas.
Pakeista raidžių: %1</translation>
    </message>
    <message>
        <source>Autodetected charset: %1</source>
        <translation>Atpažinta koduotė: %1</translation>
    </message>
    <message>
        <source>Error: Unable to open input file:
%1</source>
        <translation>Klaida: nepavyko atverti įvesties failo:
%1</translation>
    </message>
    <message>
        <source>Error: Not enough memory to read input file:
%1</source>
        <translation>Klaida: įvesties failui nuskaityti neužtenka atminties:
%1</translation>
    </message>
    <message>
        <source>Error: Unable to write output file.</source>
        <translation>Klaida: nepavyko įrašyti išvesties failo.</translation>
    </message>
    <message>
        <source>Error: No valid input or output charset is selected.
Please select both charsets.</source>
        <translation>Klaida: nepasirinkta tinkama įvesties ar išvesties koduotė.
Pasirinkite abi koduotes.</translation>
    </message>
    <message>
        <source>Please select input directory.</source>
        <translation>Pasirinkite įvesties aplanką.</translation>
    </message>
    <message>
        <source>Error: input directory
%1
does not exist</source>
        <translation>Klaida: įvesties aplanko
%1
nėra</translation>
    </message>
    <message>
        <source>Please select output directory.</source>
        <translation>Pasirinkite išvesties aplanką.</translation>
    </message>
    <message>
        <source>Error: failed to create
%1
directory.</source>
        <translation>Klaida: nepavyko sukurti aplanko
%1</translation>
    </message>
    <message>
        <source>Error: Not enough memory to go on with the batch conversion.</source>
        <translation>Klaida: aplanko konvertavimui tęsti neužtenka atminties.</translation>
    </message>
    <message>
        <source>Error: The batch conversion stopped after an unexpected error:
%1</source>
        <translation>Klaida: aplanko konvertavimą sustabdė netikėta klaida:
%1</translation>
    </message>
    <message>
        <source>Output directory
%1
does not exist.
The directory will be created.</source>
        <translation>Išvesties aplanko
%1
nėra.
Aplankas bus sukurtas.</translation>
    </message>
    <message>
        <source>Skipped unreadable directory: %1 (%2)</source>
        <translation>Praleistas neperskaitomas aplankas: %1 (%2)</translation>
    </message>
    <message>
        <source>Skipped directory already searched: %1</source>
        <translation>Praleistas jau peržiūrėtas aplankas: %1</translation>
    </message>
    <message>
        <source>Skipped output directory of this run: %1</source>
        <translation>Praleistas šio konvertavimo išvesties aplankas: %1</translation>
    </message>
    <message>
        <source>Conversion completed.
Number of converted files: %1</source>
        <translation>Konvertavimas baigtas.
Konvertuota failų: %1</translation>
    </message>
    <message>
        <source>Conversion progress: %1 % of &quot;%2&quot; extension files</source>
        <translation>Konvertuojama: %1 % failų su plėtiniu „%2“</translation>
    </message>
    <message>
        <source>No file ends in one of the extensions &quot;%1&quot;.</source>
        <translation>Nerasta nė vieno failo su plėtiniu iš sąrašo „%1“.</translation>
    </message>
    <message>
        <source>Extensions are written without their dot and separated by &quot;;&quot;, as in &quot;txt;md&quot;.</source>
        <translation>Plėtiniai rašomi be taško ir skiriami „;“, pavyzdžiui: „txt;md“.</translation>
    </message>
    <message>
        <source>Please select input file.</source>
        <translation>Pasirinkite įvesties failą.</translation>
    </message>
    <message>
        <source>Input file does not exist.
Please select another input file.</source>
        <translation>Įvesties failo nėra.
Pasirinkite kitą įvesties failą.</translation>
    </message>
    <message>
        <source>Error: Unable to write settings file:
%1</source>
        <translation>Klaida: nepavyko įrašyti nustatymų failo:
%1</translation>
    </message>
    <message>
        <source>It holds no settings file&apos;s text and is left as it is.</source>
        <translation>Jame ne nustatymų failo tekstas, todėl jis paliktas toks, koks buvo.</translation>
    </message>
    <message>
        <source>All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml</source>
        <translation>Visi failai (*.*)|*.*|Tekstiniai failai (*.txt)|*.txt|XML failai (*.xml)|*.xml</translation>
    </message>
    <message>
        <source>ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt</source>
        <translation>ffdata failai (*.ffdata)|*.ffdata|XML failai (*.xml)|*.xml|Tekstiniai failai (*.txt)|*.txt</translation>
    </message>
    <message>
        <source>Text files (*.txt)|*.txt</source>
        <translation>Tekstiniai failai (*.txt)|*.txt</translation>
    </message>
    <message>
        <source>Select input directory</source>
        <translation>Pasirinkite įvesties aplanką</translation>
    </message>
    <message>
        <source>Select output directory</source>
        <translation>Pasirinkite išvesties aplanką</translation>
    </message>
    <message>
        <source>Latin-4 / ISO-8859-4</source>
        <translation>Latin-4 / ISO-8859-4</translation>
    </message>
    <message>
        <source>Latin-6 / ISO-8859-10</source>
        <translation>Latin-6 / ISO-8859-10</translation>
    </message>
    <message>
        <source>Characters not converted: %1</source>
        <translation>Nekonvertuota simbolių: %1</translation>
    </message>
    <message>
        <source>Error: 1 character could not be converted, so nothing was written:
%1</source>
        <translation>Klaida: vieno simbolio nepavyko konvertuoti, todėl nieko neįrašyta:
%1</translation>
    </message>
    <message>
        <source>Error: %1 characters could not be converted, so nothing was written:
%2</source>
        <translation>Klaida: nekonvertuotų simbolių būtų %1, todėl nieko neįrašyta:
%2</translation>
    </message>
    <message>
        <source>Replace the input file with its converted text?</source>
        <translation>Pakeisti įvesties failą jo konvertuotu tekstu?</translation>
    </message>
    <message>
        <source>The output file was written but could not be opened:
%1</source>
        <translation>Išvesties failas įrašytas, bet jo nepavyko atverti:
%1</translation>
    </message>
    <message>
        <source>Another user&apos;s file in a shared directory: not replaced</source>
        <translation>Kito naudotojo failas bendrame aplanke: nepakeistas</translation>
    </message>
    <message>
        <source>Another user&apos;s link in a shared directory: not followed</source>
        <translation>Kito naudotojo nuoroda bendrame aplanke: nesekta</translation>
    </message>
    <message>
        <source>The output is the input file itself, reached through a descriptor</source>
        <translation>Išvestis yra pats įvesties failas, pasiektas per deskriptorių</translation>
    </message>
    <message>
        <source>Error: Not enough space in the temporary directory to read input file:
%1</source>
        <translation>Klaida: laikinajame aplanke neužtenka vietos įvesties failui nuskaityti:
%1</translation>
    </message>
    <message>
        <source>Error: Not a text file:
%1</source>
        <translation>Klaida: tai ne tekstinis failas:
%1</translation>
    </message>
    <message>
        <source>Error: invalid file extension mask:</source>
        <translation>Klaida: netinkama failų plėtinio kaukė:</translation>
    </message>
    <message>
        <source>Error: invalid file extension masks:</source>
        <translation>Klaida: netinkamos failų plėtinių kaukės:</translation>
    </message>
    <message>
        <source>Error: output directory
%1
is the input directory.</source>
        <translation>Klaida: išvesties aplankas
%1
yra įvesties aplankas.</translation>
    </message>
    <message>
        <source>Conversion stopped.
Number of converted files: %1</source>
        <translation>Konvertavimas sustabdytas.
Konvertuota failų: %1</translation>
    </message>
    <message>
        <source>Files not converted: %1</source>
        <translation>Nekonvertuota failų: %1</translation>
    </message>
    <message>
        <source>It is the input file itself</source>
        <translation>Tai pats įvesties failas</translation>
    </message>
    <message>
        <source>In an input directory of this run</source>
        <translation>Šio konvertavimo įvesties aplanke</translation>
    </message>
    <message>
        <source>Files with characters not converted: %1</source>
        <translation>Failų su nekonvertuotais simboliais: %1</translation>
    </message>
    <message>
        <source>%1: characters not converted: %2</source>
        <translation>%1: nekonvertuota simbolių: %2</translation>
    </message>
    <message>
        <source>%1: skipped (not a text file)</source>
        <translation>%1: praleistas (ne tekstinis failas)</translation>
    </message>
    <message>
        <source>%1: unable to write %2: %3</source>
        <translation>%1: nepavyko įrašyti %2: %3</translation>
    </message>
    <message>
        <source>%1: not enough memory to read it</source>
        <translation>%1: neužtenka atminties jam nuskaityti</translation>
    </message>
    <message>
        <source>%1: no valid input or output charset</source>
        <translation>%1: netinkama įvesties ar išvesties koduotė</translation>
    </message>
    <message>
        <source>Detection uncertain; also possible: %1</source>
        <translation>Koduotė nustatyta netvirtai; galima ir: %1</translation>
    </message>
</context>
</TS>
