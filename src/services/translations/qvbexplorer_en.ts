<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>QVBExplorer</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>Stored Size</source>
        <translation>Stored Size</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>Copier la cellule</source>
        <translation>Copy cell</translation>
    </message>
    <message>
        <source>Copier la ligne</source>
        <translation>Copy line</translation>
    </message>
    <message>
        <source>Copier les lignes</source>
        <translation>Copy lines</translation>
    </message>
    <message>
        <source>Largeur Automatique</source>
        <translation>Automatic Width</translation>
    </message>
    <message>
        <source>Largeur Minimale</source>
        <translation>Minimum Width</translation>
    </message>
    <message>
        <source>Largeur Personnalisée...</source>
        <translation>Custom Width...</translation>
    </message>
    <message>
        <source>Custom Width</source>
        <translation>Custom Width</translation>
    </message>
    <message>
        <source>Enter width in pixels</source>
        <translation>Enter width in pixels</translation>
    </message>
    <message>
        <source>Défilement ici</source>
        <translation>Scroll Here</translation>
    </message>
    <message>
        <source>Debut</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Page précédente</source>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>Page suivante</source>
        <translation>Page Down</translation>
    </message>
    <message>
        <source>Filter this folder: part of a name or masks (*.png)</source>
        <translation>Filter this folder: part of a name or masks (*.png)</translation>
    </message>
    <message>
        <source>Filter this folder</source>
        <translation>Filter this folder</translation>
    </message>
    <message>
        <source>&amp;Find in archive...</source>
        <translation>&amp;Find in archive...</translation>
    </message>
    <message>
        <source>Find in archive</source>
        <translation>Find in archive</translation>
    </message>
    <message>
        <source>Name, part of a name or masks (*.png; *.txt)</source>
        <translation>Name, part of a name or masks (*.png; *.txt)</translation>
    </message>
    <message>
        <source>Find entries named</source>
        <translation>Find entries named</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>Entries found</source>
        <translation>Entries found</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Type a name, part of a name or a mask such as *.png.</source>
        <translation>Type a name, part of a name or a mask such as *.png.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Open an archive and wait for running work to end, then search.</source>
        <translation>Open an archive and wait for running work to end, then search.</translation>
    </message>
    <message>
        <source>No entry found.</source>
        <translation>No entry found.</translation>
    </message>
    <message>
        <source>The first %d entries found are shown.</source>
        <translation>The first %d entries found are shown.</translation>
    </message>
    <message>
        <source>%d entries found.</source>
        <translation>%d entries found.</translation>
    </message>
    <message>
        <source>E&amp;xtract selected...</source>
        <translation>E&amp;xtract selected...</translation>
    </message>
    <message>
        <source>Extracting %d / %d: %s</source>
        <translation>Extracting %d / %d: %s</translation>
    </message>
    <message>
        <source>Extraction cancelled: the files written so far are complete.</source>
        <translation>Extraction cancelled: the files written so far are complete.</translation>
    </message>
    <message>
        <source>Cannot extract to "%s"</source>
        <translation>Cannot extract to "%s"</translation>
    </message>
</context>
</TS>
