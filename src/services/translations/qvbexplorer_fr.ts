<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>QVBExplorer</name>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Taille réelle</translation>
    </message>
    <message>
        <source>Stored Size</source>
        <translation>Taille stockée</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Taux</translation>
    </message>
    <message>
        <source>Copier la cellule</source>
        <translation>Copier la cellule</translation>
    </message>
    <message>
        <source>Copier la ligne</source>
        <translation>Copier la ligne</translation>
    </message>
    <message>
        <source>Copier les lignes</source>
        <translation>Copier les lignes</translation>
    </message>
    <message>
        <source>Largeur Automatique</source>
        <translation>Largeur Automatique</translation>
    </message>
    <message>
        <source>Largeur Minimale</source>
        <translation>Largeur Minimale</translation>
    </message>
    <message>
        <source>Largeur Personnalisée...</source>
        <translation>Largeur Personnalisée...</translation>
    </message>
    <message>
        <source>Custom Width</source>
        <translation>Largeur personnalisée</translation>
    </message>
    <message>
        <source>Enter width in pixels</source>
        <translation>Largeur en pixels</translation>
    </message>
    <message>
        <source>Défilement ici</source>
        <translation>Défilement ici</translation>
    </message>
    <message>
        <source>Debut</source>
        <translation>Début</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>Page précédente</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Page suivante</source>
        <translation>Page suivante</translation>
    </message>
</context>
</TS>
