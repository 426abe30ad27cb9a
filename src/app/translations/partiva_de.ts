<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
    <message>
        <source>Source File</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>Original File Size:</source>
        <translation>Originalgröße:</translation>
    </message>
    <message>
        <source>Split Size</source>
        <translation>Teilgröße</translation>
    </message>
    <message>
        <source>Custom Split Size (KB)</source>
        <translation>Eigene Teilgröße (KB)</translation>
    </message>
    <message>
        <source>Number of Files:</source>
        <translation>Anzahl Dateien:</translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Max Buffer Size (MB)</source>
        <translation>Max. Puffergröße (MB)</translation>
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
        <source>Source Files</source>
        <translation>Quelldateien</translation>
    </message>
    <message>
        <source>&amp;Join</source>
        <translation>&amp;Vereinen</translation>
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
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Recovery pieces</source>
        <translation>&amp;Wiederherstellungsteile</translation>
    </message>
    <message>
        <source>Also write this many recovery pieces per group of up to 255 minus this many pieces; a join rebuilds up to this many lost or damaged pieces of a group from them</source>
        <translation>Zusätzlich so viele Wiederherstellungsteile je Gruppe von bis zu 255 minus so vielen Teilen schreiben; beim Vereinen werden daraus bis zu so viele verlorene oder beschädigte Teile einer Gruppe wiederhergestellt</translation>
    </message>
    <message>
        <source>Rebuild the missing and damaged pieces from the recovery pieces</source>
        <translation>Die fehlenden und beschädigten Teile aus den Wiederherstellungsteilen neu erstellen</translation>
    </message>
    <message>
        <source>&amp;Repair</source>
        <translation>&amp;Reparieren</translation>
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
        <source>Run failed</source>
        <translation>Lauf fehlgeschlagen</translation>
    </message>
    <message>
        <source>Run finished</source>
        <translation>Lauf beendet</translation>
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
        <source>Not a split file!</source>
        <translation>Keine geteilte Datei!</translation>
    </message>
    <message>
        <source>Only 1 file found!</source>
        <translation>Nur 1 Datei gefunden!</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Read Me text</source>
        <translation>Liesmich-Text</translation>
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
        <source>A split is still running. Stop it and close Partiva?</source>
        <translation>Ein Teilen läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>A join is still running. Stop it and close Partiva?</source>
        <translation>Ein Vereinen läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>A verification is still running. Stop it and close Partiva?</source>
        <translation>Eine Prüfung läuft noch. Anhalten und Partiva schließen?</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The split did not start.</source>
        <translation>Das Teilen wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>The join did not start.</source>
        <translation>Das Vereinen wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>The verification did not start.</source>
        <translation>Die Prüfung wurde nicht gestartet.</translation>
    </message>
    <message>
        <source>Split SUCCESSFUL</source>
        <translation>Teilen ERFOLGREICH</translation>
    </message>
    <message>
        <source>Join SUCCESSFUL</source>
        <translation>Vereinen ERFOLGREICH</translation>
    </message>
    <message>
        <source>Set verified</source>
        <translation>Satz geprüft</translation>
    </message>
    <message>
        <source>The pieces are in %1</source>
        <translation>Die Teile liegen in %1</translation>
    </message>
    <message>
        <source>The joined file is in %1</source>
        <translation>Die vereinte Datei liegt in %1</translation>
    </message>
    <message>
        <source>Every listed piece in %1 is there, with its size and checksum.</source>
        <translation>Jedes aufgeführte Teil in %1 ist vorhanden, mit seiner Größe und Prüfsumme.</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Split cancelled</source>
        <translation>Teilen abgebrochen</translation>
    </message>
    <message>
        <source>Join cancelled</source>
        <translation>Vereinen abgebrochen</translation>
    </message>
    <message>
        <source>Verification cancelled</source>
        <translation>Prüfung abgebrochen</translation>
    </message>
    <message>
        <source>Split FAILED</source>
        <translation>Teilen FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>Join FAILED</source>
        <translation>Vereinen FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>Verification FAILED</source>
        <translation>Prüfung FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>The run failed</source>
        <translation>Der Lauf ist fehlgeschlagen</translation>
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
        <source>A repair is still running. Stop it and close Partiva?</source>
        <translation>Eine Reparatur läuft noch. Abbrechen und Partiva schließen?</translation>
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
</context>
<context>
    <name>TdfsBrowseDirectoryDlg</name>
    <message>
        <source>Select Output Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
</context>
</TS>
