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
</context>
</TS>
