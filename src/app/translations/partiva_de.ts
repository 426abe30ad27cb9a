<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CoreText</name>
    <message>
        <source>Checksums and sizes do not match, split FAILED!</source>
        <translation>Prüfsummen und Größen stimmen nicht überein, Teilen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>Checksums and sizes do not match, join FAILED!</source>
        <translation>Prüfsummen und Größen stimmen nicht überein, Vereinen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>Checksums and sizes match, but an error stopped the split, split FAILED!</source>
        <translation>Prüfsummen und Größen stimmen überein, aber ein Fehler hat das Teilen beendet, Teilen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>Checksums and sizes match, but an error stopped the join, join FAILED!</source>
        <translation>Prüfsummen und Größen stimmen überein, aber ein Fehler hat das Vereinen beendet, Vereinen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>%1, split FAILED!</source>
        <translation>%1, Teilen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>%1, join FAILED!</source>
        <translation>%1, Vereinen FEHLGESCHLAGEN!</translation>
    </message>
    <message>
        <source>The recovery pieces could not be written</source>
        <translation>Die Wiederherstellungsteile konnten nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The manifest or SFV file could not be written</source>
        <translation>Das Manifest oder die SFV-Datei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The pieces could not take their names</source>
        <translation>Die Teile konnten ihre Namen nicht erhalten</translation>
    </message>
    <message>
        <source>The device did not confirm the pieces&apos; names</source>
        <translation>Der Datenträger hat die Namen der Teile nicht bestätigt</translation>
    </message>
    <message>
        <source>The device did not confirm the pieces</source>
        <translation>Der Datenträger hat die Teile nicht bestätigt</translation>
    </message>
    <message>
        <source>The device did not confirm the joined file</source>
        <translation>Der Datenträger hat die vereinte Datei nicht bestätigt</translation>
    </message>
    <message>
        <source>The joined file could not take its name</source>
        <translation>Die vereinte Datei konnte ihren Namen nicht erhalten</translation>
    </message>
    <message>
        <source>Joined file does not match the recovery pieces</source>
        <translation>Die vereinte Datei passt nicht zu den Wiederherstellungsteilen</translation>
    </message>
    <message>
        <source>Joined file does not match %1</source>
        <translation>Die vereinte Datei passt nicht zu %1</translation>
    </message>
    <message>
        <source>Set FAILED verification: %1.</source>
        <translation>Satz hat die Prüfung NICHT bestanden: %1.</translation>
    </message>
    <message>
        <source>Repair can rebuild them.</source>
        <translation>Reparieren kann sie wiederherstellen.</translation>
    </message>
    <message>
        <source>the output folder does not exist</source>
        <translation>der Ausgabeordner existiert nicht</translation>
    </message>
    <message>
        <source>a custom size is a whole number of KB from 1 to 2,147,483,647</source>
        <translation>eine eigene Größe ist eine ganze Zahl KB von 1 bis 2.147.483.647</translation>
    </message>
    <message>
        <source>more than 9,999 pieces</source>
        <translation>mehr als 9.999 Teile</translation>
    </message>
    <message>
        <source>Repair with: %1</source>
        <translation>Reparieren mit: %1</translation>
    </message>
    <message>
        <source>Free %1 on %2.</source>
        <translation>%1 auf %2 freigeben.</translation>
    </message>
    <message>
        <source>Free space on %1.</source>
        <translation>Platz auf %1 freigeben.</translation>
    </message>
    <message>
        <source>%1 missing</source>
        <translation>%1 fehlt</translation>
    </message>
    <message>
        <source>%1 short</source>
        <translation>%1 zu kurz</translation>
    </message>
    <message>
        <source>%1 long</source>
        <translation>%1 zu lang</translation>
    </message>
    <message>
        <source>%1 extra</source>
        <translation>%1 zusätzlich</translation>
    </message>
    <message>
        <source>%1 gap</source>
        <translation>%1 Lücke</translation>
    </message>
    <message>
        <source>%1 not a file</source>
        <translation>%1 keine Datei</translation>
    </message>
    <message>
        <source>%1 unreadable</source>
        <translation>%1 nicht lesbar</translation>
    </message>
    <message>
        <source>%1 wrong listing</source>
        <translation>%1 falsch aufgeführt</translation>
    </message>
    <message>
        <source>%1 damaged, repairable</source>
        <translation>%1 beschädigt, reparierbar</translation>
    </message>
    <message>
        <source>%1 damaged</source>
        <translation>%1 beschädigt</translation>
    </message>
    <message>
        <source>not repairable: %1</source>
        <translation>nicht reparierbar: %1</translation>
    </message>
    <message>
        <source>stripe %1 of group %2 has %3 bad pieces, %4 recovery pieces</source>
        <translation>Streifen %1 der Gruppe %2 hat %3 defekte Teile, %4 Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>stripe %1 has %2 bad pieces, %3 recovery pieces</source>
        <translation>Streifen %1 hat %2 defekte Teile, %3 Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>Set NOT repaired: nothing was changed.</source>
        <translation>Satz NICHT repariert: nichts wurde geändert.</translation>
    </message>
    <message>
        <source>Set NOT repaired: a rebuilt piece did not read back as written; nothing was changed.</source>
        <translation>Satz NICHT repariert: ein neu erstelltes Teil ließ sich nicht so zurücklesen, wie es geschrieben wurde; nichts wurde geändert.</translation>
    </message>
    <message>
        <source>Set NOT repaired: %1</source>
        <translation>Satz NICHT repariert: %1</translation>
    </message>
    <message>
        <source>Nothing to repair: every stripe of every piece has its checksum.</source>
        <translation>Nichts zu reparieren: jeder Streifen jedes Teils hat seine Prüfsumme.</translation>
    </message>
    <message>
        <source>%1 of %2 names left</source>
        <translation>noch %1 von %2 Namen</translation>
    </message>
    <message>
        <source>%1 of %2, %3, %4 left</source>
        <translation>%1 von %2, %3, noch %4</translation>
    </message>
    <message>
        <source>%1 of %2, %3</source>
        <translation>%1 von %2, %3</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>%1 TOO MANY!</source>
        <translation>%1 ZU VIELE!</translation>
    </message>
    <message>
        <source>%1 wrong size</source>
        <translation>%1 in falscher Größe</translation>
    </message>
    <message>
        <source>%1 of the wrong size</source>
        <translation>%1 in falscher Größe</translation>
    </message>
    <message>
        <source>%1 recovery piece beside the set</source>
        <translation>%1 Wiederherstellungsteil neben dem Satz</translation>
    </message>
    <message>
        <source>%1 recovery pieces beside the set</source>
        <translation>%1 Wiederherstellungsteile neben dem Satz</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>Cancelled while %1, at %2</source>
        <translation>Abgebrochen beim %1, bei %2</translation>
    </message>
    <message>
        <source>Cancelled while %1</source>
        <translation>Abgebrochen beim %1</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>copying</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>checking the pieces</source>
        <translation>Prüfen der Teile</translation>
    </message>
    <message>
        <source>checking the pieces on the disk</source>
        <translation>Prüfen der Teile auf dem Datenträger</translation>
    </message>
    <message>
        <source>checking the joined file</source>
        <translation>Prüfen der vereinten Datei</translation>
    </message>
    <message>
        <source>checking the joined file on the disk</source>
        <translation>Prüfen der vereinten Datei auf dem Datenträger</translation>
    </message>
    <message>
        <source>making recovery pieces</source>
        <translation>Erstellen der Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>checking the recovery pieces</source>
        <translation>Prüfen der Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>waiting for the disk</source>
        <translation>Warten auf den Datenträger</translation>
    </message>
    <message>
        <source>checking and rebuilding the pieces</source>
        <translation>Prüfen und Neuerstellen der Teile</translation>
    </message>
    <message>
        <source>copying the good stripes</source>
        <translation>Kopieren der guten Streifen</translation>
    </message>
    <message>
        <source>checking the rebuilt pieces on the disk</source>
        <translation>Prüfen der neu erstellten Teile auf dem Datenträger</translation>
    </message>
    <message>
        <source>naming the outputs</source>
        <translation>Benennen der Ausgaben</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Copying</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Checking the pieces</source>
        <translation>Prüfen der Teile</translation>
    </message>
    <message>
        <source>Checking the pieces on the disk</source>
        <translation>Prüfen der Teile auf dem Datenträger</translation>
    </message>
    <message>
        <source>Checking the joined file</source>
        <translation>Prüfen der vereinten Datei</translation>
    </message>
    <message>
        <source>Checking the joined file on the disk</source>
        <translation>Prüfen der vereinten Datei auf dem Datenträger</translation>
    </message>
    <message>
        <source>Making recovery pieces</source>
        <translation>Erstellen der Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>Checking the recovery pieces</source>
        <translation>Prüfen der Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>Waiting for the disk</source>
        <translation>Warten auf den Datenträger</translation>
    </message>
    <message>
        <source>Checking and rebuilding the pieces</source>
        <translation>Prüfen und Neuerstellen der Teile</translation>
    </message>
    <message>
        <source>Copying the good stripes</source>
        <translation>Kopieren der guten Streifen</translation>
    </message>
    <message>
        <source>Checking the rebuilt pieces on the disk</source>
        <translation>Prüfen der neu erstellten Teile auf dem Datenträger</translation>
    </message>
    <message>
        <source>Naming the outputs</source>
        <translation>Benennen der Ausgaben</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>PAR2 files beside the set</source>
        <translation>PAR2-Dateien neben dem Satz</translation>
    </message>
    <message>
        <source>PAR2 files list the set</source>
        <translation>PAR2-Dateien listen den Satz auf</translation>
    </message>
    <message>
        <source>%1 rebuilt from the recovery pieces</source>
        <translation>%1 aus den Wiederherstellungsteilen neu erstellt</translation>
    </message>
    <message>
        <source>%1 rebuilt from the PAR2 files</source>
        <translation>%1 aus den PAR2-Dateien neu erstellt</translation>
    </message>
    <message>
        <source>making PAR2 files</source>
        <translation>Erstellen der PAR2-Dateien</translation>
    </message>
    <message>
        <source>checking the pieces against the PAR2 files</source>
        <translation>Prüfen der Teile gegen die PAR2-Dateien</translation>
    </message>
    <message>
        <source>Making PAR2 files</source>
        <translation>Erstellen der PAR2-Dateien</translation>
    </message>
    <message>
        <source>Checking the pieces against the PAR2 files</source>
        <translation>Prüfen der Teile gegen die PAR2-Dateien</translation>
    </message>
</context>
<context>
    <name>JoinPage</name>
    <message>
        <source>S&amp;ource Files</source>
        <translation>&amp;Quelldateien</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Wählen…</translation>
    </message>
    <message>
        <source>Original File Size:</source>
        <translation>Originalgröße:</translation>
    </message>
    <message>
        <source>Number of Files:</source>
        <translation>Anzahl Dateien:</translation>
    </message>
    <message>
        <source>Ou&amp;tput Folder</source>
        <translation>&amp;Zielordner</translation>
    </message>
    <message>
        <source>Bro&amp;wse</source>
        <translation>Wä&amp;hlen…</translation>
    </message>
    <message>
        <source>&amp;Max Buffer Size (MB)</source>
        <translation>&amp;Max. Puffergröße (MB)</translation>
    </message>
    <message>
        <source>Flush and read the written data back from the disk, not from memory: slower, catches a failing or fake-capacity drive</source>
        <translation>Geschriebene Daten auf den Datenträger bringen und von dort statt aus dem Speicher zurücklesen: langsamer, erkennt defekte oder gefälschte Laufwerke</translation>
    </message>
    <message>
        <source>Read back from the &amp;disk</source>
        <translation>Vom &amp;Datenträger zurücklesen</translation>
    </message>
    <message>
        <source>Check the pieces against their manifest or SFV file, read from the disk</source>
        <translation>Die Teile anhand ihres Manifests oder ihrer SFV-Datei prüfen, vom Datenträger gelesen</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Prüfen</translation>
    </message>
    <message>
        <source>&amp;Join</source>
        <translation>&amp;Vereinen</translation>
    </message>
    <message>
        <source>Not a split file!</source>
        <translation>Keine geteilte Datei!</translation>
    </message>
    <message>
        <source>Only 1 file found!</source>
        <translation>Nur 1 Datei gefunden!</translation>
    </message>
    <message>
        <source>Browse for the source file</source>
        <translation>Quelldatei wählen</translation>
    </message>
    <message>
        <source>Browse for the output folder</source>
        <translation>Zielordner wählen</translation>
    </message>
</context>
<context>
    <name>LogPage</name>
    <message>
        <source>Rebuild the missing and damaged pieces from the recovery pieces</source>
        <translation>Die fehlenden und beschädigten Teile aus den Wiederherstellungsteilen neu erstellen</translation>
    </message>
    <message>
        <source>&amp;Repair</source>
        <translation>&amp;Reparieren</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>The log could not be saved to &apos;%1&apos;: %2</source>
        <translation>Das Protokoll konnte nicht in „%1“ gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Amount done, speed and time left</source>
        <translation>Erledigte Menge, Geschwindigkeit und Restzeit</translation>
    </message>
    <message>
        <source>Save log…</source>
        <translation>Protokoll speichern…</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Split</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Vereinen</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Read Me</source>
        <translation>Liesmich</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>MessageBar</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close the message</source>
        <translation>Meldung schließen</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Run finished with a warning</source>
        <translation>Lauf mit einer Warnung beendet</translation>
    </message>
</context>
<context>
    <name>PathDialogs</name>
    <message>
        <source>Select File</source>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Stop and Close</source>
        <translation>Anhalten und schließen</translation>
    </message>
    <message>
        <source>Keep Running</source>
        <translation>Weiterlaufen lassen</translation>
    </message>
    <message>
        <source>Resume (%1 done)</source>
        <translation>Fortsetzen (%1 erledigt)</translation>
    </message>
    <message>
        <source>Start over</source>
        <translation>Neu beginnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>Protokoll speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>ReadMePage</name>
    <message>
        <source>Read Me text</source>
        <translation>Liesmich-Text</translation>
    </message>
</context>
<context>
    <name>RunControl</name>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>The recovery pieces beside the set can rebuild what is missing or damaged.</source>
        <translation>Die Wiederherstellungsteile neben dem Satz können das Fehlende oder Beschädigte neu erstellen.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>The folder could not be opened</source>
        <translation>Der Ordner konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>No program to show %1 was found (xdg-open, from the package xdg-utils).</source>
        <translation>Es wurde kein Programm gefunden, das %1 anzeigt (xdg-open aus dem Paket xdg-utils).</translation>
    </message>
    <message>
        <source>The desktop has no file manager to show %1 (xdg-open ended with status %2).</source>
        <translation>Der Desktop hat keinen Dateimanager, der %1 anzeigt (xdg-open endete mit Status %2).</translation>
    </message>
    <message>
        <source>The run failed</source>
        <translation>Der Lauf ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Split SUCCESSFUL</source>
        <translation>Teilen ERFOLGREICH</translation>
    </message>
    <message>
        <source>The pieces are in %1</source>
        <translation>Die Teile liegen in %1</translation>
    </message>
    <message>
        <source>Split cancelled</source>
        <translation>Teilen abgebrochen</translation>
    </message>
    <message>
        <source>Split FAILED</source>
        <translation>Teilen FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>The split did not start.</source>
        <translation>Das Teilen wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>A split is still running. Stop it and close Partiva?</source>
        <translation>Ein Teilen läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>Join SUCCESSFUL</source>
        <translation>Vereinen ERFOLGREICH</translation>
    </message>
    <message>
        <source>The joined file is in %1</source>
        <translation>Die vereinte Datei liegt in %1</translation>
    </message>
    <message>
        <source>Join cancelled</source>
        <translation>Vereinen abgebrochen</translation>
    </message>
    <message>
        <source>Join FAILED</source>
        <translation>Vereinen FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>The join did not start.</source>
        <translation>Das Vereinen wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>A join is still running. Stop it and close Partiva?</source>
        <translation>Ein Vereinen läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>Set verified</source>
        <translation>Satz geprüft</translation>
    </message>
    <message>
        <source>Every listed piece in %1 is there, with its size and checksum.</source>
        <translation>Jedes aufgeführte Teil in %1 ist vorhanden, mit seiner Größe und Prüfsumme.</translation>
    </message>
    <message>
        <source>Verification cancelled</source>
        <translation>Prüfung abgebrochen</translation>
    </message>
    <message>
        <source>Verification FAILED</source>
        <translation>Prüfung FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>The verification did not start.</source>
        <translation>Die Prüfung wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>A verification is still running. Stop it and close Partiva?</source>
        <translation>Eine Prüfung läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>Set repaired</source>
        <translation>Satz repariert</translation>
    </message>
    <message>
        <source>Every piece in %1 has its checksum again.</source>
        <translation>Jedes Teil in %1 hat wieder seine Prüfsumme.</translation>
    </message>
    <message>
        <source>Repair cancelled</source>
        <translation>Reparatur abgebrochen</translation>
    </message>
    <message>
        <source>Repair FAILED</source>
        <translation>Reparatur FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>The repair did not start.</source>
        <translation>Die Reparatur wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>A repair is still running. Stop it and close Partiva?</source>
        <translation>Eine Reparatur läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
</context>
<context>
    <name>SplitPage</name>
    <message>
        <source>S&amp;ource File</source>
        <translation>&amp;Quelldatei</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Wählen…</translation>
    </message>
    <message>
        <source>Original File Size:</source>
        <translation>Originalgröße:</translation>
    </message>
    <message>
        <source>Split Si&amp;ze</source>
        <translation>Teil&amp;größe</translation>
    </message>
    <message>
        <source>C&amp;ustom Split Size (KB)</source>
        <translation>&amp;Eigene Teilgröße (KB)</translation>
    </message>
    <message>
        <source>&amp;Recovery pieces</source>
        <translation>Wiede&amp;rherstellungsteile</translation>
    </message>
    <message>
        <source>Also write this many recovery pieces per group of up to 255 minus this many pieces; a join rebuilds up to this many lost or damaged pieces of a group from them</source>
        <translation>Zusätzlich so viele Wiederherstellungsteile je Gruppe von bis zu 255 minus so vielen Teilen schreiben; beim Vereinen werden daraus bis zu so viele verlorene oder beschädigte Teile einer Gruppe wiederhergestellt</translation>
    </message>
    <message>
        <source>Number of Files:</source>
        <translation>Anzahl Dateien:</translation>
    </message>
    <message>
        <source>PAR2 s&amp;hare (%)</source>
        <translation>PAR2-&amp;Anteil (%)</translation>
    </message>
    <message>
        <source>Also write PAR2 files with recovery data of this share of the set&apos;s size; any par2 client, on any system, verifies the set with them and rebuilds lost or damaged pieces</source>
        <translation>Zusätzlich PAR2-Dateien mit Wiederherstellungsdaten in diesem Anteil an der Größe des Satzes schreiben; jedes par2-Programm prüft den Satz damit auf jedem System und erstellt verlorene oder beschädigte Teile neu</translation>
    </message>
    <message>
        <source>Ou&amp;tput Folder</source>
        <translation>&amp;Zielordner</translation>
    </message>
    <message>
        <source>Bro&amp;wse</source>
        <translation>Wä&amp;hlen…</translation>
    </message>
    <message>
        <source>&amp;Max Buffer Size (MB)</source>
        <translation>&amp;Max. Puffergröße (MB)</translation>
    </message>
    <message>
        <source>Also write SOURCE.sfv with each piece&apos;s CRC-32, for SFV tools and Verify</source>
        <translation>Zusätzlich QUELLE.sfv mit der CRC-32 jedes Teils schreiben, für SFV-Programme und Prüfen</translation>
    </message>
    <message>
        <source>Write an SFV &amp;file</source>
        <translation>SFV-Datei &amp;schreiben</translation>
    </message>
    <message>
        <source>Flush and read the written data back from the disk, not from memory: slower, catches a failing or fake-capacity drive</source>
        <translation>Geschriebene Daten auf den Datenträger bringen und von dort statt aus dem Speicher zurücklesen: langsamer, erkennt defekte oder gefälschte Laufwerke</translation>
    </message>
    <message>
        <source>Read back from the &amp;disk</source>
        <translation>Vom &amp;Datenträger zurücklesen</translation>
    </message>
    <message>
        <source>&amp;Split</source>
        <translation>&amp;Teilen</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>= %1 piece</source>
        <translation>= %1 Teil</translation>
    </message>
    <message>
        <source>= %1 pieces</source>
        <translation>= %1 Teile</translation>
    </message>
    <message>
        <source>Browse for the source file</source>
        <translation>Quelldatei wählen</translation>
    </message>
    <message>
        <source>Browse for the output folder</source>
        <translation>Zielordner wählen</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>An interrupted join of %1 in this folder kept what it had proved: resume it, or start over?</source>
        <translation>Ein unterbrochenes Vereinen von %1 in diesem Ordner hat behalten, was es geprüft hatte: fortsetzen oder neu beginnen?</translation>
    </message>
    <message>
        <source>An interrupted split of %1 in this folder kept what it had proved: resume it, or start over?</source>
        <translation>Eine unterbrochene Teilung von %1 in diesem Ordner hat behalten, was sie geprüft hatte: fortsetzen oder neu beginnen?</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 gibt es nicht.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Den Ordner %1 gibt es nicht.</translation>
    </message>
    <message>
        <source>%1 is a folder. Choose a file in it to split, or a piece of a set to join.</source>
        <translation>%1 ist ein Ordner. Wählen Sie darin eine Datei zum Teilen oder ein Teil eines Satzes zum Vereinen.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: only files can be split.</source>
        <translation>%1 ist keine gewöhnliche Datei: nur Dateien lassen sich teilen.</translation>
    </message>
    <message>
        <source>The file could not be opened</source>
        <translation>Die Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Split page (Alt+1)</source>
        <translation>Seite Teilen (Alt+1)</translation>
    </message>
    <message>
        <source>Join page (Alt+2)</source>
        <translation>Seite Vereinen (Alt+2)</translation>
    </message>
    <message>
        <source>Log page (Alt+3)</source>
        <translation>Seite Protokoll (Alt+3)</translation>
    </message>
    <message>
        <source>Read Me page (Alt+4, F1)</source>
        <translation>Seite Liesmich (Alt+4, F1)</translation>
    </message>
</context>
<context>
    <name>TdfsBrowseDirectoryDlg</name>
    <message>
        <source>Select Output Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
</context>
</TS>
